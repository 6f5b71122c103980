/*
 * Forwards most of the surface to the shared platform window and adds the managed-window parts on
 * top. Frames are held to a minimum size, making the window key notifies the host, desktop
 * membership is read from the desktop's window state, and closing asks the delegate first.
 */
#include "platform/sim/sim_main_window.h"

#include <algorithm>
#include <utility>

#include "platform/sim/sim_main_window_host.h"

namespace tovalo::sim {

SimMainWindow::SimMainWindow(std::shared_ptr<SimPlatformWindow> window,
                             std::weak_ptr<SimDesktop> desktop,
                             std::weak_ptr<SimMainWindowHost> host)
    : window_(std::move(window)), desktop_(std::move(desktop)), host_(std::move(host)) {}

void SimMainWindow::setFrame(const Rect& frame, bool display) {
    Rect kept = frame;
    // Only the size is raised and the origin is kept. For example, a minimum of 400x300 and a
    // request of 200x500 gives 400x500.
    kept.size.width = std::max(kept.size.width, minimumSize_.width);
    kept.size.height = std::max(kept.size.height, minimumSize_.height);
    window_->setFrame(kept, display);
}

void SimMainWindow::makeKeyAndOrderFront() {
    window_->makeKeyAndOrderFront();
    // The host is held weakly. If it is gone, or the window was closed, no became-key notice is
    // sent.
    if (auto host = host_.lock(); host && !window_->isClosed()) {
        host->windowBecameKey(shared_from_this());
    }
}

void SimMainWindow::setContent(std::shared_ptr<WindowContent> content) {
    if (content) {
        // Null content clears the view but is not counted as an install.
        ++contentInstallCount_;
    }
    window_->setContent(std::move(content));
}

bool SimMainWindow::isOnActiveDesktop() const {
    auto desktop = desktop_.lock();
    if (!desktop || window_->isClosed()) {
        return false;
    }
    const auto state = desktop->window(window_->windowNumber());
    // A window whose desktop is 0 counts as on the active desktop whatever desktop is current. A
    // window the desktop does not know gives false.
    return state && (state->desktop == 0 || state->desktop == desktop->currentDesktop());
}

void SimMainWindow::setMinimumContentSize(Size size) {
    minimumSize_ = size;
    // Reapplying the current frame makes a larger minimum take effect at once, without redisplay.
    setFrame(window_->frame(), false);
}

void SimMainWindow::performClose() {
    if (window_->isClosed()) {
        return;
    }
    // The delegate may let go of this window while it answers.
    auto keep = shared_from_this();
    // With no delegate the close goes ahead; a delegate that answers false cancels it and the
    // window stays open.
    if (shouldClose_ && !shouldClose_()) {
        return;
    }
    window_->close();
}

void SimMainWindow::applyLook(const MainWindowLook& look) {
    look_ = look;
    // Counts every application of a look, even when it repeats the same look.
    ++lookCount_;
}

}  // namespace tovalo::sim
