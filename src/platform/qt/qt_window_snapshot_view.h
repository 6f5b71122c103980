#pragma once

// The main window's "Windows" page on Qt: the display buttons, the header with the status text,
// the picker and refresh buttons, the grid of window cards (four columns), the empty and
// no-display states, "Unpin All" and "Apply Pinning"; or the permission guide while a
// permission is missing. Drawn from WindowSnapshotView's state as it is published; clicks go
// to it. Showing the page makes the screen appear (it loads), hiding it stops its streams.
// Owns the screen. Main thread.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/window_snapshot_view.h"
#include "base/subscription.h"

class QAbstractButton;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;

namespace tovalo::qt {

class QtWindowSnapshotCard;

class QtWindowSnapshotView final : public QWidget {
    Q_OBJECT

  public:
    // `makeGuide` draws the permission guide shown while a permission is missing (an empty page
    // without it).
    using GuideMaker = std::function<QWidget*(QWidget*)>;
    explicit QtWindowSnapshotView(std::shared_ptr<WindowSnapshotView> view,
                                  QWidget* parent = nullptr, const GuideMaker& makeGuide = {});
    ~QtWindowSnapshotView() override;

    // The page maker a main window's "Windows" tab takes: each call makes the page over a screen
    // `makeView` builds.
    static std::function<QWidget*(QWidget*)> pageFactory(
        std::function<std::shared_ptr<WindowSnapshotView>()> makeView, GuideMaker makeGuide = {});

    WindowSnapshotView& view() const { return *view_; }

    // What is on the page now, for tests.
    std::vector<QtWindowSnapshotCard*> cards() const;
    std::vector<QAbstractButton*> displayButtons() const;
    QAbstractButton* pickerButton() const { return picker_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    QAbstractButton* applyPinningButton() const { return apply_; }
    QAbstractButton* unpinAllButton() const { return unpinAll_; }
    QAbstractButton* emptyRefreshButton() const { return emptyRefresh_; }
    QLabel* statusLabel() const { return status_; }
    QWidget* permissionGuide() const { return permissionGuide_; }
    QWidget* emptyState() const { return emptyState_; }
    QWidget* noDisplayState() const { return noDisplay_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build(const GuideMaker& makeGuide);
    void render(const WindowSnapshotViewState& state);
    void renderDisplays(const WindowSnapshotViewState& state);
    void renderCards(const WindowSnapshotViewState& state);
    double availableCardWidth() const;
    // The buttons' looks in the palette's accent; redone when the accent changes.
    void applyLook();

    const std::shared_ptr<WindowSnapshotView> view_;
    Subscription stateChanges_;

    QStackedLayout* pages_ = nullptr;
    QWidget* permissionGuide_ = nullptr;
    QWidget* content_ = nullptr;

    QScrollArea* displayScroll_ = nullptr;
    QWidget* displayRow_ = nullptr;
    QHBoxLayout* displayLayout_ = nullptr;
    std::vector<QPointer<QAbstractButton>> displayButtons_;

    QWidget* header_ = nullptr;
    QLabel* status_ = nullptr;
    QAbstractButton* picker_ = nullptr;
    QAbstractButton* refresh_ = nullptr;

    QScrollArea* gridScroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    std::vector<QPointer<QtWindowSnapshotCard>> cards_;

    QWidget* emptyState_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QAbstractButton* emptyRefresh_ = nullptr;
    QWidget* noDisplay_ = nullptr;
    QLabel* noDisplayText_ = nullptr;

    QWidget* actions_ = nullptr;
    QAbstractButton* unpinAll_ = nullptr;
    QAbstractButton* apply_ = nullptr;

    // The pictures of the cards shown, by frame; the frame is held so its address stays its own.
    struct Picture {
        VideoFrameRef frame;
        QImage image;
    };
    std::map<const VideoFrame*, Picture> pictures_;

    double renderedCardWidth_ = -1;
    QString lookAccent_;
};

}  // namespace tovalo::qt
