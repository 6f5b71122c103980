#pragma once

// Makes the main window on X11 (QtMainWindow) and keeps each while it is open; reads the
// virtual desktops through the X connection; holds the factories of the main view's pages (set
// by the program: the window grid, settings, about). Main thread; owned by the program and
// shared with QtApplication, which lists the main windows with its other windows.
//
//   auto host = QtMainWindowHost::make(runtime, connection);
//   host->setPageFactory(TabBarType::windowSnapshot, [](QWidget* parent) { ... });

#include <memory>
#include <vector>

#include "base/dispatch_runtime.h"
#include "base/observer_list.h"
#include "platform/main_window_host.h"
#include "platform/qt/qt_main_view.h"
#include "platform/qt/qt_main_window.h"
#include "platform/x11/x11_client_window_reader.h"

namespace tovalo::qt {

class QtMainWindowHost final : public MainWindowHost,
                               public std::enable_shared_from_this<QtMainWindowHost> {
  public:
    // Without `reader` every window counts as on the current desktop.
    static std::shared_ptr<QtMainWindowHost> make(
        std::shared_ptr<DispatchRuntime> runtime,
        std::shared_ptr<x11::ClientWindowReader> reader = nullptr);

    MainWindowSurfaceRef makeMainWindow(const Rect& contentRect, const std::string& title) override;
    std::vector<MainWindowSurfaceRef> mainWindows() const override;
    [[nodiscard]] Subscription observeWindowBecameKey(
        std::function<void(const MainWindowSurfaceRef&)> observer) override;

    // The open windows, visible ones first, each group latest forward first.
    std::vector<std::shared_ptr<QtMainWindow>> openWindows() const;

    void setPageFactory(TabBarType tab, MainViewPageFactory factory);
    const MainViewPageFactories& pageFactories() const { return pages_; }

    const std::shared_ptr<x11::ClientWindowReader>& reader() const { return reader_; }

    // ---- From the windows ----
    void windowBecameKey(const std::shared_ptr<QtMainWindow>& window);
    void windowClosed(const QtMainWindow* window);

  private:
    QtMainWindowHost(std::shared_ptr<DispatchRuntime> runtime,
                     std::shared_ptr<x11::ClientWindowReader> reader);

    const std::shared_ptr<DispatchRuntime> runtime_;
    const std::shared_ptr<x11::ClientWindowReader> reader_;
    std::vector<std::shared_ptr<QtMainWindow>> open_;
    MainViewPageFactories pages_{};
    ObserverList<std::function<void(const MainWindowSurfaceRef&)>> becameKeyObservers_;
};

}  // namespace tovalo::qt
