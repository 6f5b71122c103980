#pragma once

// The main window's about page: our icon, the name, subtitle, version and build, the updates
// section (a menu of the update settings when a feed exists, else the note on where updates come
// from) and the footer links, drawn from the about screen's state; input goes back to it.

#include <QWidget>
#include <memory>
#include <vector>

#include "base/subscription.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QHBoxLayout;

namespace tovalo {
class AboutView;
struct AboutViewState;
}  // namespace tovalo

namespace tovalo::qt {

class QtAboutPage final : public QWidget {
    Q_OBJECT

  public:
    explicit QtAboutPage(std::shared_ptr<AboutView> view, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    QLabel* updatesNote() const { return note_; }
    QPushButton* updatesButton() const { return updates_; }
    QWidget* updateMenu() const { return menu_; }
    QCheckBox* autoCheckSwitch() const { return autoCheck_; }
    QCheckBox* autoDownloadSwitch() const { return autoDownload_; }
    const std::vector<QPushButton*>& links() const { return links_; }

  private:
    void draw(const AboutViewState& state);

    const std::shared_ptr<AboutView> view_;
    QLabel* name_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* updates_ = nullptr;
    QWidget* menu_ = nullptr;
    QCheckBox* autoCheck_ = nullptr;
    QCheckBox* autoDownload_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    QLabel* summary_ = nullptr;
    QHBoxLayout* linkRow_ = nullptr;
    std::vector<QPushButton*> links_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace tovalo::qt
