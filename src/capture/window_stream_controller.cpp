/*
 * Runs at most one capture session for one window, claiming the window in the shared registry
 * before it starts a session and releasing it when it stops. Each session's handler reports frames
 * on its sample queue and statuses through the main queue. Frames go to the presenter, and the
 * first frame of each session also produces a thumbnail snapshot and the first-frame callback. An
 * error status starts a delayed restart, which rebuilds the session from the window, display, size
 * and scale saved by the last successful registration. `stopCapture` turns off auto-restart,
 * cancels any pending restart, lets go of the handler and frees the registry entry.
 */
#include "capture/window_stream_controller.h"

#include <algorithm>
#include <utility>

#include "base/backoff.h"
#include "base/debug_log.h"
#include "capture/thumbnail_size.h"

namespace tovalo {
namespace {

constexpr const char* kLogTag = "Stream";
// Restarts back off from 80 ms, doubling, up to 5 s.
constexpr Duration kBaseRestartDelay = milliseconds(80);
constexpr Duration kMaxRestartDelay = milliseconds(5000);

}  // namespace

// The constructor is private, so `std::make_shared` cannot reach it. The result must be owned by a
// `shared_ptr` because `startCapture` calls `shared_from_this` and every deferred task holds
// `weak_from_this`.
std::shared_ptr<WindowStreamController> WindowStreamController::create(Dependencies dependencies) {
    return std::shared_ptr<WindowStreamController>(
        new WindowStreamController(std::move(dependencies)));
}

// `videoLayerFactory` is used only here, to make the presenter's single layer, and is not kept.
WindowStreamController::WindowStreamController(Dependencies dependencies)
    : runtime_(std::move(dependencies.runtime)),
      captureService_(std::move(dependencies.captureService)),
      errorReporter_(std::move(dependencies.errorReporter)),
      diagnostics_(std::move(dependencies.diagnostics)),
      registry_(std::move(dependencies.registry)),
      contextProvider_(std::move(dependencies.contextProvider)),
      workspace_(std::move(dependencies.workspace)),
      pinnedWindows_(std::move(dependencies.pinnedWindows)),
      presenter_(VideoLayerPresenter::create(runtime_,
                                             dependencies.videoLayerFactory->makeVideoLayer())) {}

// Inside the destructor every weak reference to this controller has already expired. The registry
// entry is therefore released with `unregisterIfGone`, which matches an expired owner, rather than
// by address.
WindowStreamController::~WindowStreamController() {
    if (pendingRestart_) {
        pendingRestart_->cancel();
    }
    // Nobody is left to show the frames; end the session rather than leave it running.
    releaseHandler();
    if (registeredWindowID_) {
        registry_->unregisterIfGone(*registeredWindowID_);
    }
}

Duration WindowStreamController::restartDelay(int attempt) {
    return backoffDelay(attempt, kBaseRestartDelay, kMaxRestartDelay);
}

void WindowStreamController::setOnFirstFrame(std::function<void()> callback) {
    onFirstFrame_ = std::move(callback);
}

void WindowStreamController::startCapture(const SCWindow& window, const SCDisplay& display,
                                          double width, double height, double scale) {
    // External callers never count as a retry, so their first collision may still force out a
    // stale session.
    startCapture(window, display, false, width, height, scale);
}

void WindowStreamController::startCapture(const SCWindow& window, const SCDisplay& display,
                                          bool isRetry, double width, double height, double scale) {
    const WindowID windowID = window.windowID;
    // A restart reaches this check only after `performRestart` has released the old handler.
    if (streamHandler_) {
        TOVALO_DEBUG_LOG(kLogTag, "startCapture skipped - handler already active",
                         {{"window_id", windowID}});
        return;
    }
    TOVALO_DEBUG_LOG(
        kLogTag, "startCapture invoked",
        {{"window_id", windowID}, {"width", width}, {"height", height}, {"scale", scale}});

    // A claim is held for one window at a time. Moving to another window frees the previous one.
    if (registeredWindowID_ && *registeredWindowID_ != windowID) {
        TOVALO_DEBUG_LOG(kLogTag, "releasing stale registration",
                         {{"previous_window_id", *registeredWindowID_}});
        registry_->unregisterController(*registeredWindowID_, this);
        registeredWindowID_.reset();
    }

    // The claim fails only when another live controller holds the window. If that window is pinned
    // elsewhere, or this is already the retry, the collision is final and only `hasError` is
    // raised. Otherwise the other controller is stopped once and this call is repeated with
    // `isRetry` true.
    if (!registry_->registerController(windowID, shared_from_this())) {
        const auto directory = pinnedWindows_.lock();
        const bool hasLiveOverlay = directory && directory->isPinned(windowID);
        TOVALO_DEBUG_LOG(kLogTag, "Capture start skipped: duplicate session detected",
                         {{"window_id", windowID}, {"has_live_overlay", hasLiveOverlay}});
        if (hasLiveOverlay || isRetry) {
            hasError_.set(true);
            return;
        }
        TOVALO_DEBUG_LOG(kLogTag, "forcing release of stale session", {{"window_id", windowID}});
        std::weak_ptr<WindowStreamController> weak = weak_from_this();
        releaseStaleSession(
            windowID, [weak, runtime = runtime_, window, display, width, height, scale] {
                runtime->mainQueue()->async([weak, window, display, width, height, scale] {
                    if (auto self = weak.lock()) {
                        self->startCapture(window, display, true, width, height, scale);
                    }
                });
            });
        return;
    }

    TOVALO_DEBUG_LOG(kLogTag, "session registered", {{"window_id", windowID}});
    // These values are saved only after a successful claim. `scheduleRestart` and `performRestart`
    // rebuild sessions from them.
    registeredWindowID_ = windowID;
    shouldAttemptAutoRestart_ = true;
    lastWindow_ = window;
    lastDisplay_ = display;
    lastSize_ = Size{width, height};
    lastScale_ = scale;

    auto handler = StreamSessionHandler::create(
        window, {runtime_, captureService_, errorReporter_, diagnostics_});
    // The flag is shared by the frame callback alone, so each new handler starts with
    // `didEmitFirstFrame` false.
    auto session = std::make_shared<Session>();
    std::weak_ptr<WindowStreamController> weak = weak_from_this();
    handler->setOnFrameReceived([weak, session, window](const VideoFrameRef& frame) {
        if (auto self = weak.lock()) {
            self->handleFrame(frame, *session, window);
        }
    });
    std::weak_ptr<StreamSessionHandler> weakHandler = handler;
    // `weakHandler` is passed along so that `handleStatus` can tell whether the report comes from
    // the current handler. It does not keep the handler alive.
    handler->setOnStatusChange([weak, weakHandler, runtime = runtime_](bool capturing, bool error) {
        runtime->mainQueue()->async([weak, weakHandler, capturing, error] {
            if (auto self = weak.lock()) {
                self->handleStatus(weakHandler.lock(), capturing, error);
            }
        });
    });
    // The handler is stored before it starts, so its statuses pass the identity check in
    // `handleStatus`.
    streamHandler_ = handler;
    handler->startCapture(width, height, scale);
    TOVALO_DEBUG_LOG(kLogTag, "handler started", {{"window_id", windowID}});
}

void WindowStreamController::releaseStaleSession(WindowID windowID,
                                                 std::function<void()> continuation) {
    // The registry may have changed since the failed claim. If no live holder remains, the retry
    // proceeds at once.
    auto stale = registry_->registeredController(windowID);
    if (!stale) {
        continuation();
        return;
    }
    if (runtime_->isMainThread()) {
        // The stale controller's `stopCapture` frees its claim and then runs `continuation`
        // synchronously at its end. The retry is therefore posted only after the window is free.
        stale->stopCapture(continuation);
    } else {
        runtime_->mainQueue()->async(
            [stale, continuation = std::move(continuation)] { stale->stopCapture(continuation); });
    }
}

void WindowStreamController::stopCapture(const std::function<void()>& completion) {
#ifndef TOVALO_NO_DEBUG_LOG
    const std::optional<WindowID> loggedID =
        registeredWindowID_
            ? registeredWindowID_
            : (lastWindow_ ? std::optional<WindowID>(lastWindow_->windowID) : std::nullopt);
    if (loggedID) {
        TOVALO_DEBUG_LOG(kLogTag, "stopCapture requested", {{"window_id", *loggedID}});
    } else {
        TOVALO_DEBUG_LOG(kLogTag, "stopCapture requested");
    }
#endif
    // This is cleared first so that nothing later in this stop can schedule a restart.
    shouldAttemptAutoRestart_ = false;
    // A restart waiting for its delay would otherwise bring a later session down again.
    if (pendingRestart_) {
        pendingRestart_->cancel();
        pendingRestart_.reset();
    }
    releaseHandler();
    isCapturing_.set(false);
    // The count is reset so the back-off of a later session starts again from the first attempt.
    restartAttempts_ = 0;
    if (registeredWindowID_) {
        registry_->unregisterController(*registeredWindowID_, this);
        registeredWindowID_.reset();
    }
    if (lastWindow_) {
        TOVALO_DEBUG_LOG(kLogTag, "stopCapture completed", {{"window_id", lastWindow_->windowID}});
    } else {
        TOVALO_DEBUG_LOG(kLogTag, "stopCapture completed");
    }
    if (completion) {
        completion();
    }
}

// `streamHandler_` is emptied before the handler is told to stop. Any status it sends afterwards
// then fails the `from != streamHandler_` check.
void WindowStreamController::releaseHandler() {
    if (!streamHandler_) {
        return;
    }
    // The handler finishes its stop on its own and may still hand over frames queued before it;
    // they belong to a session this controller has left, so they go nowhere. Its statuses are
    // ignored by `handleStatus`.
    const auto handler = std::move(streamHandler_);
    handler->setOnFrameReceived(nullptr);
    handler->stopCapture();
}

void WindowStreamController::handleFrame(const VideoFrameRef& frame, Session& session,
                                         const SCWindow& window) {
    // `exchange` lets exactly one frame per session take this branch, even if frames arrive
    // concurrently.
    if (!session.didEmitFirstFrame.exchange(true)) {
        storeFirstFrameSnapshot(frame, window);
        runtime_->mainQueue()->async([weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && self->onFirstFrame_) {
                // Copied: the callback may replace itself.
                auto callback = self->onFirstFrame_;
                callback();
            }
        });
    }
    // Every frame, including the first, is shown.
    presenter_->enqueue(frame);
}

void WindowStreamController::storeFirstFrameSnapshot(const VideoFrameRef& frame,
                                                     const SCWindow& window) {
    // A null or zero-sized first frame yields no snapshot. Because the session's flag is already
    // set, no later frame makes up for it.
    if (!frame || frame->width() == 0 || frame->height() == 0) {
        return;
    }
    // Its only reader, the window screen, shows at most a thumbnail: a full-size picture kept
    // for the whole pin would cost a window's worth of memory in this process or on the server.
    const auto limit = static_cast<std::uint32_t>(ThumbnailSize::kMaxSide);
    // Both sides are capped at `kMaxSide`. A null result means no snapshot is stored.
    VideoFrameRef picture = frame->shrunkCopy(limit, limit);
    if (!picture) {
        return;
    }
    // The application lookup runs with the store on the main thread, where the workspace lives.
    runtime_->mainQueue()->async([weak = weak_from_this(), picture = std::move(picture), window] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // The directory is held weakly. Once it is gone, the snapshot is dropped.
        auto directory = self->pinnedWindows_.lock();
        if (!directory) {
            return;
        }
        WindowSnapshotDetails snapshot;
        snapshot.id = window.windowID;
        snapshot.windowID = window.windowID;
        // These defaults stand unless the window has an owning application with at least one
        // running instance. In that case the first instance supplies the name and icon.
        snapshot.title = window.title.value_or(kUntitledWindowTitle);
        snapshot.appName = kUnknownAppName;
        snapshot.image = picture;
        if (window.owningApplication) {
            const auto& bundleID = window.owningApplication->bundleIdentifier;
            snapshot.bundleIdentifier = bundleID;
            const auto running = self->workspace_->runningApplications(bundleID);
            if (!running.empty()) {
                snapshot.appName = running.front()->localizedName();
                snapshot.appIcon = running.front()->icon();
            }
        }
        directory->storeCachedSnapshot(window.windowID, std::move(snapshot));
    });
}

void WindowStreamController::handleStatus(const std::shared_ptr<StreamSessionHandler>& from,
                                          bool capturing, bool error) {
    // A session replaced or stopped since may still report; it no longer speaks for this
    // controller (a late stop would otherwise clear the flag of the session now running).
    if (!from || from != streamHandler_) {
        return;
    }
    // Both flags follow each status. A status that is neither capturing nor an error (a plain
    // stop) only updates the flags.
    isCapturing_.set(capturing);
    hasError_.set(error);
    if (capturing) {
        if (restartAttempts_ > 0) {
            TOVALO_DEBUG_LOG(
                "", "Capture restarted successfully",
                {{"window_id", from->targetWindow().windowID}, {"attempt", restartAttempts_}});
        }
        restartAttempts_ = 0;
    } else if (error) {
        scheduleRestart();
    }
}

// A controller that no longer means to restart, or no longer owns the window, stops completely
// instead.
void WindowStreamController::scheduleRestart() {
    if (!shouldAttemptAutoRestart_ || !registeredWindowID_ ||
        !registry_->isRegisteredOwner(*registeredWindowID_, this)) {
        stopCapture();
        return;
    }
    // When the limit is reached, the session is left stopped with `hasError` set and the registry
    // claim kept. Only auto-restart is turned off.
    if (maxRestartAttempts_ && restartAttempts_ >= *maxRestartAttempts_) {
        TOVALO_DEBUG_LOG("", "Skipping capture restart - max attempts reached",
                         {{"window_id", *registeredWindowID_}, {"attempts", restartAttempts_}});
        shouldAttemptAutoRestart_ = false;
        return;
    }
    if (!lastWindow_ || !lastDisplay_ || !lastSize_) {
        stopCapture();
        return;
    }
    const WindowID windowID = lastWindow_->windowID;
    bool stillValid = lastWindow_->isOnScreen;
    if (stillValid) {
        // Without cached content, `isOnScreen` alone decides whether the window still exists.
        if (const auto content = contextProvider_->currentContent()) {
            stillValid = std::any_of(content->windows.begin(), content->windows.end(),
                                     [&](const SCWindow& w) { return w.windowID == windowID; });
        }
    }
    if (!stillValid) {
        TOVALO_DEBUG_LOG("", "Skipping capture restart - window no longer valid",
                         {{"window_id", windowID}});
        shouldAttemptAutoRestart_ = false;
        stopCapture();
        return;
    }
    // The count is raised before the delay is computed, so the first restart uses attempt 1 and
    // each further failure before a capturing status lengthens the wait.
    restartAttempts_ += 1;
    const Duration delay = restartDelay(restartAttempts_);
    TOVALO_DEBUG_LOG(
        "", "Scheduling capture restart",
        {{"window_id", windowID},
         {"attempt", restartAttempts_},
         {"delay_ms", std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()}});
    // Only one restart timer may be pending. A newer schedule replaces the older one.
    if (pendingRestart_) {
        pendingRestart_->cancel();
    }
    pendingRestart_ = runtime_->mainQueue()->asyncAfter(delay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            // The handle is cleared before restarting because its task is already running and must
            // not be cancelled later.
            self->pendingRestart_.reset();
            self->performRestart();
        }
    });
}

void WindowStreamController::performRestart() {
    // This check repeats because auto-restart may have been turned off while the timer waited.
    if (!shouldAttemptAutoRestart_ || !lastWindow_ || !lastDisplay_ || !lastSize_) {
        return;
    }
    // The old handler is released first, since `startCapture` skips when a handler is still set.
    releaseHandler();
    presenter_->flushAndRemoveImage();
    // These are copied because `startCapture` overwrites `lastWindow_` and the other members from
    // its arguments. Passing references to the members would alias them. The window ID is
    // unchanged, so claiming it again for the same controller succeeds.
    const SCWindow window = *lastWindow_;
    const SCDisplay display = *lastDisplay_;
    const Size size = *lastSize_;
    startCapture(window, display, false, size.width, size.height, lastScale_);
}

}  // namespace tovalo
