#pragma once

// Makes every managed top-level window of ours name the program's desktop entry, whoever made
// it (the main window, the application chooser, the update dialogs, message boxes, file
// dialogs): an application-wide event filter that declares the entry when a window is first
// shown. Windows that bypass the window manager (overlays, menus, tooltips) are left alone. The
// program installs one on the application for its whole run.

#include <QObject>
#include <memory>

#include "platform/x11/x11_connection.h"

namespace tovalo::qt {

class QtDesktopFileWatch final : public QObject {
  public:
    explicit QtDesktopFileWatch(std::shared_ptr<x11::Connection> connection,
                                QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::shared_ptr<x11::Connection> connection_;
};

}  // namespace tovalo::qt
