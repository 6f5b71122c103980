#pragma once

// The update check's dialog (one at a time, not modal) and its tray notification.

#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>

#include "platform/update_presenter.h"

namespace tovalo::qt {

class QtUpdatePresenter final : public UpdatePresenter {
  public:
    // `tray` gives the tray icon when there is one (null otherwise).
    explicit QtUpdatePresenter(std::function<QSystemTrayIcon*()> tray);
    ~QtUpdatePresenter() override;

    void showDialog(UpdateDialogContent content) override;
    void postNotification(const std::string& title, const std::string& body) override;

    // The open dialog, for tests.
    QMessageBox* dialog() const { return dialog_.data(); }

  private:
    std::function<QSystemTrayIcon*()> tray_;
    QPointer<QMessageBox> dialog_;
};

}  // namespace tovalo::qt
