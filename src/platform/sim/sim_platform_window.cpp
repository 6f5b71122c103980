/*
 * Implements a simulated platform window. All of its mutable state lives in one State guarded by
 * mutex_, and each setter follows the same pattern: change the state under the lock, take a
 * snapshot with updateLocked, then mirror the snapshot to the desktop after the lock is released.
 * make registers the window and stores the number the desktop hands back; the destructor
 * unregisters only a window that was never closed. show and orderOut also raise the window or
 * change the key window on the desktop. close runs the will-close observers outside the lock
 * before marking the window closed and telling its content it disappeared.
 */
#include "platform/sim/sim_platform_window.h"

#include <utility>
#include <vector>

namespace tovalo::sim {

std::shared_ptr<SimPlatformWindow> SimPlatformWindow::make(
    const std::shared_ptr<SimDesktop>& desktop, const WindowCreationOptions& options) {
    // Built with new because the constructor is private and std::make_shared cannot reach it.
    auto window = std::shared_ptr<SimPlatformWindow>(new SimPlatformWindow(desktop, options));
    if (desktop) {
        // The snapshot is taken under the lock, but registration runs outside it, so the desktop
        // may call back into the window without deadlocking.
        SimDesktop::OwnWindowUpdate update;
        {
            std::lock_guard lock(window->mutex_);
            update = window->updateLocked();
        }
        // windowNumber_ stays 0 when there is no desktop, and every desktop call below is skipped
        // for number 0.
        window->windowNumber_ = desktop->registerOwnWindow(window, update);
    }
    return window;
}

SimPlatformWindow::SimPlatformWindow(std::weak_ptr<SimDesktop> desktop,
                                     const WindowCreationOptions& options)
    : desktop_(std::move(desktop)), styleMask_(options.styleMask), isPanel_(options.isPanel) {
    state_.frame = options.contentRect;
    state_.title = options.title;
}

SimPlatformWindow::~SimPlatformWindow() {
    // A closed window has already told the desktop in close(), and number 0 was never registered,
    // so neither case has anything to remove.
    if (state_.closed || windowNumber_ == 0) {
        return;
    }
    if (auto desktop = desktop_.lock()) {
        desktop->ownWindowClosed(windowNumber_);
    }
}

SimDesktop::OwnWindowUpdate SimPlatformWindow::updateLocked() const {
    SimDesktop::OwnWindowUpdate update;
    update.screenFrame = state_.frame;
    update.layer = static_cast<int>(state_.level);
    update.alpha = state_.alpha;
    update.title = state_.title;
    // A window that is closed counts as not ordered in even if visible was never cleared.
    update.orderedIn = state_.visible && !state_.closed;
    return update;
}

void SimPlatformWindow::mirror(const SimDesktop::OwnWindowUpdate& update) {
    // Nothing is mirrored once the desktop is gone or when the window never got a number.
    if (auto desktop = desktop_.lock(); desktop && windowNumber_ != 0) {
        desktop->updateOwnWindow(windowNumber_, update);
    }
}

Rect SimPlatformWindow::frame() const {
    std::lock_guard lock(mutex_);
    return state_.frame;
}

void SimPlatformWindow::setFrame(const Rect& frame, bool /*display*/) {
    SimDesktop::OwnWindowUpdate update;
    {
        std::lock_guard lock(mutex_);
        // Once closed, setters change nothing, so the desktop sees no update after
        // ownWindowClosed.
        if (state_.closed) {
            return;
        }
        state_.frame = frame;
        update = updateLocked();
    }
    mirror(update);
}

WindowLevel SimPlatformWindow::level() const {
    std::lock_guard lock(mutex_);
    return state_.level;
}

void SimPlatformWindow::setLevel(WindowLevel level) {
    SimDesktop::OwnWindowUpdate update;
    {
        std::lock_guard lock(mutex_);
        if (state_.closed) {
            return;
        }
        state_.level = level;
        update = updateLocked();
    }
    mirror(update);
}

std::string SimPlatformWindow::title() const {
    std::lock_guard lock(mutex_);
    return state_.title;
}

void SimPlatformWindow::setTitle(const std::string& title) {
    SimDesktop::OwnWindowUpdate update;
    {
        std::lock_guard lock(mutex_);
        if (state_.closed) {
            return;
        }
        state_.title = title;
        update = updateLocked();
    }
    mirror(update);
}

double SimPlatformWindow::alphaValue() const {
    std::lock_guard lock(mutex_);
    return state_.alpha;
}

void SimPlatformWindow::setAlphaValue(double alpha) {
    SimDesktop::OwnWindowUpdate update;
    {
        std::lock_guard lock(mutex_);
        if (state_.closed) {
            return;
        }
        state_.alpha = alpha;
        update = updateLocked();
    }
    mirror(update);
}

bool SimPlatformWindow::ignoresMouseEvents() const {
    std::lock_guard lock(mutex_);
    return state_.ignoresMouse;
}

void SimPlatformWindow::setIgnoresMouseEvents(bool ignores) {
    // Only recorded: updateLocked does not copy this flag, so nothing is mirrored, and it is
    // stored even after close.
    std::lock_guard lock(mutex_);
    state_.ignoresMouse = ignores;
}

bool SimPlatformWindow::isVisible() const {
    std::lock_guard lock(mutex_);
    return state_.visible;
}

bool SimPlatformWindow::isKeyWindow() const {
    {
        std::lock_guard lock(mutex_);
        // Local state is checked under the lock, but the desktop is asked without it, and the
        // answer is true only when the desktop's key window is this window's number.
        if (!state_.visible || state_.closed) {
            return false;
        }
    }
    auto desktop = desktop_.lock();
    return desktop && windowNumber_ != 0 && desktop->keyWindow() == windowNumber_;
}

void SimPlatformWindow::show(bool makeKey) {
    SimDesktop::OwnWindowUpdate update;
    {
        std::lock_guard lock(mutex_);
        if (state_.closed) {
            return;
        }
        state_.visible = true;
        // Counted on every show, including repeats while the window is already visible.
        ++state_.orderFrontCount;
        update = updateLocked();
    }
    mirror(update);
    if (auto desktop = desktop_.lock(); desktop && windowNumber_ != 0) {
        // Raised after the visible state is mirrored; only makeKeyAndOrderFront passes makeKey as
        // true.
        desktop->raise(windowNumber_);
        if (makeKey) {
            desktop->setKeyWindow(windowNumber_);
        }
    }
}

void SimPlatformWindow::orderFront() {
    show(false);
}

void SimPlatformWindow::orderFrontRegardless() {
    // Behaves exactly like orderFront here.
    show(false);
}

void SimPlatformWindow::makeKeyAndOrderFront() {
    show(true);
}

void SimPlatformWindow::orderOut() {
    SimDesktop::OwnWindowUpdate update;
    {
        std::lock_guard lock(mutex_);
        if (state_.closed) {
            return;
        }
        state_.visible = false;
        ++state_.orderOutCount;
        update = updateLocked();
    }
    mirror(update);
    if (auto desktop = desktop_.lock(); desktop && windowNumber_ != 0) {
        // Passes this window's own number, so the desktop's key window changes only if it was this
        // window.
        desktop->resignKeyWindow(windowNumber_);
    }
}

void SimPlatformWindow::close() {
    std::vector<decltype(willCloseObservers_)::EntryPtr> observers;
    {
        std::lock_guard lock(mutex_);
        // closing guards re-entry: if an observer calls close again, that call returns here and
        // the observers run once.
        if (state_.closing || state_.closed) {
            return;
        }
        state_.closing = true;
        // Observers run from a copy, so adding or removing subscriptions inside an observer does
        // not disturb the loop.
        observers = willCloseObservers_.snapshot();
    }
    // Each observer runs unless an earlier one removed it; none runs under the lock, so an
    // observer may use the window freely.
    for (const auto& entry : observers) {
        if (entry->active) {
            entry->observer();
        }
    }
    std::shared_ptr<WindowContent> shownContent;
    {
        std::lock_guard lock(mutex_);
        // closed is set only after the observers have run, so setters still work while they run.
        state_.closed = true;
        state_.visible = false;
        willCloseObservers_.clear();
        // exchange makes the disappear notification happen at most once; the content itself stays
        // stored.
        if (std::exchange(state_.contentShown, false)) {
            shownContent = state_.content;
        }
    }
    if (shownContent) {
        shownContent->contentDidDisappear();
    }
    if (auto desktop = desktop_.lock(); desktop && windowNumber_ != 0) {
        // The desktop is told last; because closed is already true, the destructor will not notify
        // it again.
        desktop->ownWindowClosed(windowNumber_);
    }
}

bool SimPlatformWindow::isClosed() const {
    std::lock_guard lock(mutex_);
    return state_.closed;
}

std::shared_ptr<WindowContent> SimPlatformWindow::content() const {
    std::lock_guard lock(mutex_);
    return state_.content;
}

void SimPlatformWindow::setContent(std::shared_ptr<WindowContent> content) {
    std::shared_ptr<WindowContent> disappearing;
    bool appears = false;
    {
        std::lock_guard lock(mutex_);
        // Setting the same content again, including null over null, sends no notifications.
        if (content == state_.content) {
            return;
        }
        // Only a content that was told it appeared is told it disappeared.
        if (state_.contentShown) {
            disappearing = state_.content;
        }
        state_.content = content;
        // On a closed window the content is stored but never shown. For example, after close(),
        // setContent(x) stores x, leaves contentShown false and runs no callback.
        appears = content && !state_.closed;
        state_.contentShown = appears;
    }
    // Outside the lock: a content may use its window as it appears or disappears.
    if (disappearing) {
        disappearing->contentDidDisappear();
    }
    if (appears) {
        // shared_from_this is valid because make always hands the window out through a shared_ptr.
        content->contentDidAppear(shared_from_this());
    }
}

void SimPlatformWindow::animate(const AnimationRequest& request, std::function<void(double)> apply,
                                std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        // The request is recorded even when the desktop is gone; in that case neither apply nor
        // completion ever runs.
        animations_.push_back(request);
    }
    auto desktop = desktop_.lock();
    if (!desktop) {
        return;
    }
    // Only the final value is applied, once and with no intermediate steps, after the duration on
    // the runtime's main queue.
    const double target = request.targetValue;
    desktop->runtime()->mainQueue()->asyncAfter(
        request.duration, [apply = std::move(apply), completion = std::move(completion), target] {
            if (apply) {
                apply(target);
            }
            if (completion) {
                completion();
            }
        });
}

std::vector<AnimationRequest> SimPlatformWindow::animationRequests() const {
    std::lock_guard lock(mutex_);
    return animations_;
}

Subscription SimPlatformWindow::observeWillClose(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    // A closed window returns an empty Subscription and keeps nothing. An observer added while
    // closing is not in the snapshot and is cleared, so it never runs.
    if (state_.closed) {
        return Subscription();
    }
    return willCloseObservers_.add(std::move(observer));
}

int SimPlatformWindow::orderFrontCount() const {
    std::lock_guard lock(mutex_);
    return state_.orderFrontCount;
}

int SimPlatformWindow::orderOutCount() const {
    std::lock_guard lock(mutex_);
    return state_.orderOutCount;
}

int SimPlatformWindow::willCloseObserverCount() const {
    return static_cast<int>(willCloseObservers_.size());
}

}  // namespace tovalo::sim
