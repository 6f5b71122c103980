/*
 * Keeps a strong reference to every main window it made until the window reports its close, which
 * erases it by address. The window list puts visible windows first, then sorts by descending order
 * stamp. Activation observers are notified later on the main queue, and only if both host and
 * window still exist and the window is open.
 */
#include "platform/qt/qt_main_window_host.h"

#include <algorithm>
#include <utility>

namespace tovalo::qt {

QtMainWindowHost::QtMainWindowHost(std::shared_ptr<DispatchRuntime> runtime,
                                   std::shared_ptr<x11::ClientWindowReader> reader)
    : runtime_(std::move(runtime)), reader_(std::move(reader)) {}

std::shared_ptr<QtMainWindowHost> QtMainWindowHost::make(
    std::shared_ptr<DispatchRuntime> runtime, std::shared_ptr<x11::ClientWindowReader> reader) {
    return std::shared_ptr<QtMainWindowHost>(
        new QtMainWindowHost(std::move(runtime), std::move(reader)));
}

MainWindowSurfaceRef QtMainWindowHost::makeMainWindow(const Rect& contentRect,
                                                      const std::string& title) {
    // Passes a weak pointer so windows never keep the host alive.
    auto window = QtMainWindow::make(contentRect, title, runtime_, weak_from_this());
    open_.push_back(window);
    return window;
}

std::vector<std::shared_ptr<QtMainWindow>> QtMainWindowHost::openWindows() const {
    std::vector<std::shared_ptr<QtMainWindow>> windows;
    for (const auto& window : open_) {
        if (!window->isClosed()) {
            windows.push_back(window);
        }
    }
    // stable_sort keeps creation order between windows with equal stamps, e.g. two never brought
    // forward (both 0).
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        if (a->isVisible() != b->isVisible()) {
            return a->isVisible();
        }
        return a->orderStamp() > b->orderStamp();
    });
    return windows;
}

std::vector<MainWindowSurfaceRef> QtMainWindowHost::mainWindows() const {
    std::vector<MainWindowSurfaceRef> windows;
    for (auto& window : openWindows()) {
        windows.push_back(std::move(window));
    }
    return windows;
}

Subscription QtMainWindowHost::observeWindowBecameKey(
    std::function<void(const MainWindowSurfaceRef&)> observer) {
    return becameKeyObservers_.add(std::move(observer));
}

void QtMainWindowHost::setPageFactory(TabBarType tab, MainViewPageFactory factory) {
    pages_[static_cast<std::size_t>(rawValue(tab))] = std::move(factory);
}

void QtMainWindowHost::windowBecameKey(const std::shared_ptr<QtMainWindow>& window) {
    std::weak_ptr<QtMainWindowHost> weakHost = weak_from_this();
    std::weak_ptr<QtMainWindow> weakWindow = window;
    // Deferred to the main queue; the weak pointers let either side be gone by then, which skips
    // the call.
    runtime_->mainQueue()->async([weakHost, weakWindow] {
        auto host = weakHost.lock();
        auto keyWindow = weakWindow.lock();
        if (!host || !keyWindow || keyWindow->isClosed()) {
            return;
        }
        const MainWindowSurfaceRef surface = keyWindow;
        // A snapshot lets observers subscribe or cancel during the loop; inactive entries are
        // skipped.
        for (const auto& entry : host->becameKeyObservers_.snapshot()) {
            if (entry->active) {
                entry->observer(surface);
            }
        }
    });
}

void QtMainWindowHost::windowClosed(const QtMainWindow* window) {
    // Compares addresses only; a window not in the list changes nothing.
    std::erase_if(open_, [window](const auto& open) { return open.get() == window; });
}

}  // namespace tovalo::qt
