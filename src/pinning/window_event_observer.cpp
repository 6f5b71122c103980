/*
 * Follows one window through accessibility notifications and a polling timer, and turns both into
 * owner callbacks queued for later. startObserving looks up the window's accessibility element.
 * When it finds one, it registers an observer on the owner process, adds a termination watch and
 * polls at the base interval; when it finds none, it relies on fast polling alone. Notifications,
 * timer ticks and termination notices all reach the main queue through weak references, and
 * observation_ tags each start so notifications left over from an earlier observation are dropped.
 * closeAndNotify ends everything through stopObserving before it queues the closed callback.
 */
#include "pinning/window_event_observer.h"

#include <array>
#include <utility>
#include <variant>

#include "capture/ax_window_lookup.h"
#include "platform/system_notifications.h"
#include "platform/workspace.h"

namespace tovalo {

namespace {

// The names registered on the window element; handleAXNotification dispatches on these same
// strings.
constexpr std::array<const char*, 5> kObservedNotifications = {
    AXNotification::moved,
    AXNotification::resized,
    AXNotification::uiElementDestroyed,
    AXNotification::windowMiniaturized,
    AXNotification::windowDeminiaturized,
};

// The process that quit, from the application object or else the user information.
std::optional<ProcessID> terminatedProcess(const Notification& notification) {
    // Both the pointer and the reference it holds must be non-null before the application's own
    // process ID is used.
    if (const auto* app = notification.objectAs<RunningApplicationRef>(); app && *app) {
        return (*app)->processIdentifier();
    }
    const auto found = notification.userInfo.find(SystemNotification::processIdentifierKey);
    if (found == notification.userInfo.end()) {
        return std::nullopt;
    }
    const auto pid = found->second.asInt();
    // Rejects values that do not fit ProcessID: a value of 2^32 does not survive the round trip
    // through the 32-bit type, so it yields nullopt and matches no owner.
    if (!pid || *pid != static_cast<ProcessID>(*pid)) {
        return std::nullopt;
    }
    return static_cast<ProcessID>(*pid);
}

// "AXFullScreen" is a Boolean number.
std::optional<bool> fullScreenValue(const AXValue& value) {
    // Any other alternative, such as monostate or a Point, yields nullopt, and checkFullScreen
    // then leaves the known state untouched.
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number != 0;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<WindowEventObserver> WindowEventObserver::create(WindowID windowID,
                                                                 Dependencies dependencies) {
    // Built with new because the constructor is private; the object must be owned by a shared_ptr
    // for weak_from_this to work in startObserving and later calls.
    return std::shared_ptr<WindowEventObserver>(
        new WindowEventObserver(windowID, std::move(dependencies)));
}

WindowEventObserver::WindowEventObserver(WindowID windowID, Dependencies dependencies)
    : windowID_(windowID),
      runtime_(std::move(dependencies.runtime)),
      accessibility_(std::move(dependencies.accessibility)),
      windowServerInfo_(std::move(dependencies.windowServerInfo)),
      workspaceCenter_(std::move(dependencies.workspaceCenter)) {}

WindowEventObserver::~WindowEventObserver() {
    // Releases every source directly, without touching isObserving_ or queueing a closed callback.
    tearDown();
}

AXUIElementRef WindowEventObserver::findAXWindow() const {
    return AXWindowLookup(*accessibility_, *windowServerInfo_).findAXWindow(windowID_);
}

bool WindowEventObserver::readCurrentFrame() {
    const auto bounds = windowServerInfo_->windowBounds(windowID_);
    if (!bounds) {
        return false;
    }
    // Writes only on a real change. When the window server has no bounds, the old frame stays and
    // the result is false.
    if (*bounds != currentFrame_.get()) {
        currentFrame_.set(*bounds);
    }
    return true;
}

void WindowEventObserver::startObserving() {
    // Passing false checks trust without asking the user.
    if (isObserving_.get() || !accessibility_->isProcessTrusted(false)) {
        return;
    }
    axWindow_ = findAXWindow();
    if (!axWindow_) {
        // No element to listen to: polling alone reports moves, resizes and closure.
        ++observation_;
        startPolling(PollingIntervalPolicy::fastPollingInterval);
        isObserving_.set(true);
        readCurrentFrame();
        checkFullScreen(true);
        return;
    }

    const ProcessID pid = AXWindowLookup(*accessibility_, *windowServerInfo_).ownerPID(windowID_);
    // The tag is committed only once the observer exists. On failure, nothing starts and
    // isObserving_ stays false.
    const std::uint64_t observation = observation_ + 1;
    std::weak_ptr<WindowEventObserver> weak = weak_from_this();
    AXError error = kAXErrorSuccess;
    auto observer = accessibility_->createObserver(
        pid,
        [weak, observation, mainQueue = runtime_->mainQueue()](const AXUIElementRef& /*element*/,
                                                               const std::string& name) {
            // Leave the platform's callback before acting on the notification.
            mainQueue->async([weak, observation, name] {
                auto self = weak.lock();
                // Drops the notification if the observer is gone, a newer observation has begun,
                // or observing has stopped.
                if (self && self->observation_ == observation && self->isObserving_.get()) {
                    self->handleAXNotification(name);
                }
            });
        },
        error);
    if (!observer || error != kAXErrorSuccess) {
        return;
    }
    observation_ = observation;
    axObserver_ = std::move(observer);
    for (const char* name : kObservedNotifications) {
        axObserver_->addNotification(axWindow_, name);
    }
    // Callbacks are delivered only after this call.
    axObserver_->attachToMainRunLoop();
    // The frame is read before polling starts, so the first tick compares against current bounds
    // rather than the zero rectangle.
    readCurrentFrame();
    startTerminationWatch();
    startPolling(PollingIntervalPolicy::basePollingInterval);
    isObserving_.set(true);
}

void WindowEventObserver::stopObserving() {
    if (!isObserving_.get()) {
        return;
    }
    tearDown();
    // Cleared after teardown; closeAndNotify relies on this flag to report closure only once.
    isObserving_.set(false);
}

void WindowEventObserver::tearDown() {
    if (axObserver_) {
        // Detaching before the reset below means no callback arrives during teardown.
        axObserver_->detachFromMainRunLoop();
    }
    pollingTimer_.reset();
    workspaceObserver_.reset();
    axObserver_.reset();
    axWindow_.reset();
}

void WindowEventObserver::startTerminationWatch() {
    ownerPID_ = AXWindowLookup(*accessibility_, *windowServerInfo_).ownerPID(windowID_);
    // A PID that is not positive means the owner is unknown: no termination watch is set, and
    // polling alone reports closure.
    if (ownerPID_ <= 0 || !workspaceCenter_) {
        return;
    }
    std::weak_ptr<WindowEventObserver> weak = weak_from_this();
    workspaceObserver_ = workspaceCenter_->addObserver(
        SystemNotification::didTerminateApplication, runtime_->mainQueue(),
        [weak](const Notification& notification) {
            if (auto self = weak.lock()) {
                self->handleTermination(notification);
            }
        });
}

void WindowEventObserver::handleTermination(const Notification& notification) {
    // A notification without a usable PID gives nullopt, which never equals ownerPID_.
    if (terminatedProcess(notification) == ownerPID_) {
        closeAndNotify();
    }
}

void WindowEventObserver::handleAXNotification(const std::string& name) {
    if (name == AXNotification::moved) {
        handleFrameNotification(FrameAspect::origin);
    } else if (name == AXNotification::resized) {
        handleFrameNotification(FrameAspect::size);
    } else if (name == AXNotification::uiElementDestroyed) {
        closeAndNotify();
    } else if (name == AXNotification::windowMiniaturized) {
        handleMiniaturized();
    } else if (name == AXNotification::windowDeminiaturized) {
        handleDeminiaturized();
    }
}

void WindowEventObserver::handleFrameNotification(FrameAspect aspect) {
    const Rect old = currentFrame_.get();
    readCurrentFrame();
    const Rect now = currentFrame_.get();
    // Only the aspect the notification names is compared. For example, a move leaving the origin
    // at (10,20) queues nothing, even if the size changed.
    const bool changed =
        aspect == FrameAspect::origin ? now.origin != old.origin : now.size != old.size;
    if (changed) {
        // The policy may answer with a new interval; polling is restarted only then.
        if (const auto interval = polling_.accessibilitySawChange()) {
            startPolling(*interval);
        }
        // The frame as it is when the owner hears of it, not as it was here.
        notifyLater([aspect](const Callbacks& callbacks, WindowEventObserver& self) {
            const auto& callback =
                aspect == FrameAspect::origin ? callbacks.onWindowMoved : callbacks.onWindowResized;
            if (callback) {
                callback(self.currentFrame_.get());
            }
        });
    }
    // Full screen is rechecked on every frame notification but reported only when it differs.
    checkFullScreen(false);
}

void WindowEventObserver::handleMiniaturized() {
    // An unknown state counts as a change, so a first miniaturize reports leaving full screen.
    if (!lastKnownFullScreenState_ || *lastKnownFullScreenState_) {
        lastKnownFullScreenState_ = false;
        notifyLater([](const Callbacks& callbacks, WindowEventObserver&) {
            if (callbacks.onFullScreenStateChanged) {
                callbacks.onFullScreenStateChanged(false);
            }
        });
    }
    // A copy: the owner may replace its callbacks from inside one.
    if (auto onMinimized = callbacks_.onMinimized) {
        onMinimized();
    }
    // Ticks return early until deminiaturize or startPolling clears the flag.
    pollingPaused_ = true;
}

void WindowEventObserver::handleDeminiaturized() {
    // Read first, so an owner reading currentFrame in onRestored sees the restored frame.
    readCurrentFrame();
    if (auto onRestored = callbacks_.onRestored) {
        onRestored();
    }
    // The owner may have stopped the observer on hearing of the restore.
    if (!isObserving_.get()) {
        return;
    }
    pollingPaused_ = false;
    // Forced, so the owner hears the full-screen state again after the restore.
    checkFullScreen(true);
}

void WindowEventObserver::startPolling(double interval) {
    polling_.pollingStarted(interval);
    // The old timer is dropped before the new one is made, so only one timer ticks.
    pollingTimer_.reset();
    pollingPaused_ = false;
    std::weak_ptr<WindowEventObserver> weak = weak_from_this();
    pollingTimer_ =
        std::make_unique<RepeatingTimer>(runtime_->mainQueue(), seconds(interval),
                                         PollingIntervalPolicy::timerTolerance(interval), [weak] {
                                             if (auto self = weak.lock()) {
                                                 self->pollTick();
                                             }
                                         });
}

void WindowEventObserver::pollTick() {
    if (pollingPaused_ || !isObserving_.get()) {
        return;
    }
    const auto bounds = windowServerInfo_->windowBounds(windowID_);
    if (!bounds) {
        // Gone from the window server's list.
        closeAndNotify();
        // Returns without a full-screen check or interval change, since observing has ended.
        return;
    }
    const Rect old = currentFrame_.get();
    if (*bounds != old) {
        currentFrame_.set(*bounds);
    }
    bool changed = false;
    if (bounds->origin != old.origin) {
        changed = true;
        polling_.pollSawChange();
        // Captures the bounds of this tick, unlike the accessibility path, which reads the frame
        // at delivery. For example, old (0,0,100,100) and new (5,0,120,100) queue both a move and
        // a resize, and the policy hears of two changes.
        notifyLater([frame = *bounds](const Callbacks& callbacks, WindowEventObserver&) {
            if (callbacks.onWindowMoved) {
                callbacks.onWindowMoved(frame);
            }
        });
    }
    if (bounds->size != old.size) {
        changed = true;
        polling_.pollSawChange();
        notifyLater([frame = *bounds](const Callbacks& callbacks, WindowEventObserver&) {
            if (callbacks.onWindowResized) {
                callbacks.onWindowResized(frame);
            }
        });
    }
    checkFullScreen(false);
    if (!changed) {
        // Only a quiet tick counts toward the policy's no-change streak; polling restarts only
        // when it returns an interval.
        if (const auto interval = polling_.pollSawNoChange()) {
            startPolling(*interval);
        }
    }
}

void WindowEventObserver::checkFullScreen(bool force) {
    if (!axWindow_) {
        // Retried lazily, so windows first seen without an element still get full-screen reports
        // once one appears.
        axWindow_ = findAXWindow();
        if (!axWindow_) {
            return;
        }
    }
    AXValue value;
    if (accessibility_->copyAttributeValue(axWindow_, AXAttribute::fullScreen, value) !=
        kAXErrorSuccess) {
        return;
    }
    const auto isFullScreen = fullScreenValue(value);
    if (!isFullScreen) {
        return;
    }
    // With known true and a read of true, an unforced check queues nothing; force re-announces the
    // same value.
    if (!force && lastKnownFullScreenState_ == isFullScreen) {
        return;
    }
    lastKnownFullScreenState_ = isFullScreen;
    notifyLater([value = *isFullScreen](const Callbacks& callbacks, WindowEventObserver&) {
        if (callbacks.onFullScreenStateChanged) {
            callbacks.onFullScreenStateChanged(value);
        }
    });
}

void WindowEventObserver::closeAndNotify() {
    // Several sources may see the same end (the element's destruction, the list, the owner
    // quitting); the owner hears of it once.
    if (!isObserving_.get()) {
        return;
    }
    // Clears isObserving_ before queueing, so a second caller returns at the check above.
    stopObserving();
    notifyLater([](const Callbacks& callbacks, WindowEventObserver&) {
        if (callbacks.onWindowClosed) {
            callbacks.onWindowClosed();
        }
    });
}

void WindowEventObserver::notifyLater(
    std::function<void(const Callbacks&, WindowEventObserver&)> call) {
    std::weak_ptr<WindowEventObserver> weak = weak_from_this();
    runtime_->mainQueue()->async([weak, call = std::move(call)] {
        // The observer may have been destroyed before this turn; then nothing runs.
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // A copy: the owner may replace or drop its callbacks, or the observer, from inside one.
        const Callbacks callbacks = self->callbacks_;
        call(callbacks, *self);
    });
}

}  // namespace tovalo
