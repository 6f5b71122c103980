#pragma once

// One card of the window screen: the application's icon and name, the window's title and its
// still picture (16:9), marked while selected and carrying a pin while the window is pinned.
// Draws the card state it is given and reports a click; the screen decides what it means.
// Main thread.

#include <QImage>
#include <QWidget>
#include <functional>

#include "app/window_snapshot_view_state.h"

namespace tovalo::qt {

class QtWindowSnapshotCard final : public QWidget {
    Q_OBJECT

  public:
    // `picture` is the snapshot's image as pictureOf() makes it.
    QtWindowSnapshotCard(const WindowSnapshotCardState& card, QImage picture, double cardWidth,
                         std::function<void()> onTap, QWidget* parent = nullptr);

    // The frame's pixels copied out, so the picture outlives the capture's buffer; empty when
    // there are none.
    static QImage pictureOf(const VideoFrameRef& frame);

    const WindowSnapshotCardState& card() const { return card_; }
    bool isHovered() const { return hovered_; }
    // The picture as drawn: the snapshot's pixels (empty when there were none).
    const QImage& picture() const { return picture_; }
    // Where the picture lies in the card.
    QRect pictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    const WindowSnapshotCardState card_;
    const std::function<void()> onTap_;
    QImage picture_;
    QImage icon_;
    bool hovered_ = false;
};

}  // namespace tovalo::qt
