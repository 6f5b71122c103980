/*
 * Makes main windows as titled, closable, miniaturizable and resizable platform windows, moves
 * each one onto the current virtual desktop, and keeps every window made in made_. openWindows
 * walks the desktop's own windows front to back and keeps those made here that are still open, so
 * the desktop decides their order. Became-key notices are posted to the main queue and checked
 * again when they run.
 */
#include "platform/sim/sim_main_window_host.h"

#include <utility>

#include "platform/sim/sim_platform_window.h"

namespace tovalo::sim {

SimMainWindowHost::SimMainWindowHost(std::shared_ptr<SimDesktop> desktop)
    : desktop_(std::move(desktop)) {}

std::shared_ptr<SimMainWindowHost> SimMainWindowHost::make(std::shared_ptr<SimDesktop> desktop) {
    // The constructor is private, so a host only ever lives in a shared_ptr; weak_from_this in
    // makeMainWindow and windowBecameKey relies on that.
    return std::shared_ptr<SimMainWindowHost>(new SimMainWindowHost(std::move(desktop)));
}

MainWindowSurfaceRef SimMainWindowHost::makeMainWindow(const Rect& contentRect,
                                                       const std::string& title) {
    WindowCreationOptions options;
    options.contentRect = contentRect;
    options.styleMask = WindowStyle::titled | WindowStyle::closable | WindowStyle::miniaturizable |
                        WindowStyle::resizable;
    options.title = title;
    auto platformWindow = SimPlatformWindow::make(desktop_, options);
    // The program's panels join every desktop; a managed window opens on the current one.
    desktop_->moveToDesktop(platformWindow->windowNumber(), desktop_->currentDesktop());
    auto window =
        std::make_shared<SimMainWindow>(std::move(platformWindow), desktop_, weak_from_this());
    // Closed windows are never removed from made_, so the list only grows.
    made_.push_back(window);
    return window;
}

std::vector<std::shared_ptr<SimMainWindow>> SimMainWindowHost::openWindows() const {
    std::vector<std::shared_ptr<SimMainWindow>> result;
    // The outer loop over the desktop's stacking sets the order of the result, not creation order.
    for (const auto& own : desktop_->ownWindowsFrontToBack()) {
        for (const auto& window : made_) {
            if (window->platformWindow() == own && !window->isClosed()) {
                result.push_back(window);
            }
        }
    }
    return result;
}

std::vector<MainWindowSurfaceRef> SimMainWindowHost::mainWindows() const {
    std::vector<MainWindowSurfaceRef> result;
    for (auto& window : openWindows()) {
        result.push_back(std::move(window));
    }
    return result;
}

Subscription SimMainWindowHost::observeWindowBecameKey(
    std::function<void(const MainWindowSurfaceRef&)> observer) {
    return becameKeyObservers_.add(std::move(observer));
}

void SimMainWindowHost::windowBecameKey(const std::shared_ptr<SimMainWindow>& window) {
    std::weak_ptr<SimMainWindowHost> weakHost = weak_from_this();
    std::weak_ptr<SimMainWindow> weakWindow = window;
    // Weak captures let the host or the window go away before the task runs, and the task then
    // does nothing. The closed check covers a window closed between being made key and this turn.
    desktop_->runtime()->mainQueue()->async([weakHost, weakWindow] {
        auto host = weakHost.lock();
        auto keyWindow = weakWindow.lock();
        if (!host || !keyWindow || keyWindow->isClosed()) {
            return;
        }
        const MainWindowSurfaceRef surface = keyWindow;
        // Observers run from a snapshot of the list, and entries that are no longer active are
        // skipped.
        for (const auto& entry : host->becameKeyObservers_.snapshot()) {
            if (entry->active) {
                entry->observer(surface);
            }
        }
    });
}

}  // namespace tovalo::sim
