/*
 * Serves screen-capture requests from a SimDesktop held weakly. Shareable-content requests count
 * themselves and take the scripted failure and delay under the mutex, then run on the serial
 * queue, where the desktop is read only when the answer is produced. makeStream creates
 * SimStreams, tracks them weakly and keeps their histories in a bounded deque so records outlive
 * the streams. Scripted start, stop and update failures are handed out once each through the take
 * accessors. Readers lock the mutex only to copy out lists, and streams are queried or driven
 * after it is released.
 */
#include "platform/sim/sim_capture_service.h"

#include <algorithm>

#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_stream.h"

namespace tovalo::sim {

// queue_ is made from runtime_, which works only because runtime_ is declared before queue_ and is
// therefore already initialized; reordering the members would break this.
SimCaptureService::SimCaptureService(std::weak_ptr<SimDesktop> desktop,
                                     std::shared_ptr<DispatchRuntime> runtime)
    : desktop_(std::move(desktop)),
      runtime_(std::move(runtime)),
      queue_(runtime_->makeSerialQueue("SimCaptureService.queue")) {}

// Display width and height are the frame size in points truncated to integers. A window is skipped
// when it is off screen and onScreenWindowsOnly is set, or when its layer is below zero and
// desktop windows are excluded; a window on layer -1 is therefore dropped. The owning application
// stays empty when the desktop knows no app for the window's owner.
SCShareableContent SimCaptureService::produceContent(const SimDesktop& desktop,
                                                     bool excludingDesktopWindows,
                                                     bool onScreenWindowsOnly) const {
    SCShareableContent content;
    for (const auto& display : desktop.displays()) {
        content.displays.push_back(SCDisplay{
            display.displayID,
            display.frame,
            static_cast<std::uint32_t>(display.frame.width()),
            static_cast<std::uint32_t>(display.frame.height()),
        });
    }
    for (const auto& window : desktop.windowsFrontToBack()) {
        if (onScreenWindowsOnly && !window.isOnScreen) {
            continue;
        }
        if (excludingDesktopWindows && window.layer < 0) {
            continue;
        }
        SCWindow scWindow;
        scWindow.windowID = window.windowID;
        scWindow.frame = window.frame;
        scWindow.title = window.title;
        scWindow.isOnScreen = window.isOnScreen;
        if (auto app = desktop.app(window.ownerPID)) {
            scWindow.owningApplication = SCRunningApplication{
                app->bundleIdentifier(), app->localizedName(), app->processIdentifier()};
        }
        content.windows.push_back(std::move(scWindow));
    }
    return content;
}

void SimCaptureService::getShareableContent(
    bool excludingDesktopWindows, bool onScreenWindowsOnly,
    std::function<void(ShareableContentResult)> completion) {
    std::optional<Error> failure;
    Duration delay;
    {
        std::lock_guard lock(mutex_);
        ++contentRequests_;
        // The exchange makes an injected failure one-shot: this request takes it and later ones do
        // not. The counter includes requests that fail.
        failure = std::exchange(contentFailure_, std::nullopt);
        delay = contentDelay_;
    }
    // The content is taken when the answer is produced, as the real service does.
    auto task = [self = shared_from_this(), failure = std::move(failure),
                 completion = std::move(completion), excludingDesktopWindows, onScreenWindowsOnly] {
        // With no completion the task returns, but the injected failure has already been consumed.
        if (!completion) {
            return;
        }
        // Results are chosen in this order: injected failure, desktop gone, screen recording not
        // allowed, then the content.
        if (failure) {
            completion(*failure);
            return;
        }
        auto desktop = self->desktop();
        if (!desktop) {
            completion(
                Error{kSCStreamErrorDomain, kSCStreamErrorNoCaptureSource, "The desktop is gone."});
            return;
        }
        if (!desktop->isScreenRecordingAllowed()) {
            completion(Error{kSCStreamErrorDomain, kSCStreamErrorUserDeclined,
                             "The user declined screen recording."});
            return;
        }
        completion(self->produceContent(*desktop, excludingDesktopWindows, onScreenWindowsOnly));
    };
    // A zero or negative delay still answers asynchronously on the queue, never within the call.
    if (delay > Duration::zero()) {
        queue_->asyncAfter(delay, std::move(task));
    } else {
        queue_->async(std::move(task));
    }
}

std::shared_ptr<SCStream> SimCaptureService::makeStream(const SCContentFilter& filter,
                                                        const SCStreamConfiguration& configuration,
                                                        std::weak_ptr<SCStreamDelegate> delegate) {
    auto stream =
        std::make_shared<SimStream>(shared_from_this(), filter, configuration, std::move(delegate));
    std::lock_guard lock(mutex_);
    // Expired weak pointers are pruned on each makeStream so the list does not grow with dead
    // streams. The history deque is capped: when the 1025th history is added, the oldest is
    // dropped, leaving 1024.
    std::erase_if(streams_, [](const auto& weak) { return weak.expired(); });
    streams_.push_back(stream);
    histories_.push_back(stream->history());
    if (histories_.size() > keptStreamRecords) {
        histories_.pop_front();
    }
    return stream;
}

bool SimCaptureService::preflightScreenCaptureAccess() {
    auto desktop = desktop_.lock();
    // False also when the desktop is gone.
    return desktop && desktop->isScreenRecordingAllowed();
}

// The request is counted even when the desktop is gone. Granting can only turn recording on, never
// off, and the result is the desktop's current switch, so an already allowed desktop answers true
// even with granting disabled.
bool SimCaptureService::requestScreenCaptureAccess() {
    bool grants = false;
    {
        std::lock_guard lock(mutex_);
        ++accessRequests_;
        grants = grantsOnRequest_;
    }
    auto desktop = desktop_.lock();
    if (!desktop) {
        return false;
    }
    if (grants) {
        desktop->setScreenRecordingAllowed(true);
    }
    return desktop->isScreenRecordingAllowed();
}

void SimCaptureService::failNextShareableContent(Error error) {
    std::lock_guard lock(mutex_);
    contentFailure_ = std::move(error);
}

void SimCaptureService::setShareableContentDelay(Duration delay) {
    std::lock_guard lock(mutex_);
    contentDelay_ = delay;
}

void SimCaptureService::failNextStart(Error error) {
    std::lock_guard lock(mutex_);
    startFailure_ = std::move(error);
}

void SimCaptureService::failNextStop(Error error) {
    std::lock_guard lock(mutex_);
    stopFailure_ = std::move(error);
}

void SimCaptureService::failNextUpdate(Error error) {
    std::lock_guard lock(mutex_);
    updateFailure_ = std::move(error);
}

void SimCaptureService::setStartDelay(Duration delay) {
    std::lock_guard lock(mutex_);
    startDelay_ = delay;
}

void SimCaptureService::setStopDelay(Duration delay) {
    std::lock_guard lock(mutex_);
    stopDelay_ = delay;
}

void SimCaptureService::setGrantsOnRequest(bool grants) {
    std::lock_guard lock(mutex_);
    grantsOnRequest_ = grants;
}

std::optional<Error> SimCaptureService::takeStartFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(startFailure_, std::nullopt);
}

std::optional<Error> SimCaptureService::takeStopFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(stopFailure_, std::nullopt);
}

std::optional<Error> SimCaptureService::takeUpdateFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(updateFailure_, std::nullopt);
}

Duration SimCaptureService::startDelay() const {
    std::lock_guard lock(mutex_);
    return startDelay_;
}

Duration SimCaptureService::stopDelay() const {
    std::lock_guard lock(mutex_);
    return stopDelay_;
}

void SimCaptureService::deliverFrame(WindowID windowID) {
    // The streams are copied out under the lock and asked for a frame with the mutex released, so
    // a stream may call back into the service.
    for (const auto& stream : streams(windowID)) {
        stream->requestFrame();
    }
}

void SimCaptureService::setFrameRate(double fps) {
    {
        std::lock_guard lock(mutex_);
        // A negative rate is stored as zero.
        frameRate_ = std::max(0.0, fps);
    }
    for (const auto& stream : streams()) {
        stream->setSourceFrameRate(fps);
    }
}

double SimCaptureService::frameRate() const {
    std::lock_guard lock(mutex_);
    return frameRate_;
}

void SimCaptureService::stopStreamWithError(WindowID windowID, const Error& error) {
    for (const auto& stream : streams(windowID)) {
        stream->stopWithError(error);
    }
}

void SimCaptureService::handleWindowChange(WindowID windowID, SimWindowChange change) {
    // Only a close stops streams; moves, resizes and other changes leave capture untouched.
    if (change == SimWindowChange::closed) {
        stopStreamWithError(windowID, Error{kSCStreamErrorDomain, kSCStreamErrorNoCaptureSource,
                                            "The captured window was closed."});
    }
}

std::vector<std::shared_ptr<SimStream>> SimCaptureService::streams() const {
    std::vector<std::shared_ptr<SimStream>> result;
    std::lock_guard lock(mutex_);
    // Streams already gone are skipped here but stay in the list until the next makeStream prunes
    // them.
    for (const auto& weak : streams_) {
        if (auto stream = weak.lock()) {
            result.push_back(std::move(stream));
        }
    }
    return result;
}

std::vector<std::shared_ptr<SimStream>> SimCaptureService::streams(WindowID windowID) const {
    auto all = streams();
    std::erase_if(all, [&](const auto& stream) { return stream->windowID() != windowID; });
    return all;
}

std::vector<SimStreamRecord> SimCaptureService::streamRecords() const {
    std::vector<std::shared_ptr<const SimStreamHistory>> histories;
    {
        std::lock_guard lock(mutex_);
        // Element by element: GCC 12's optimiser warns (wrongly) about a null pointer in the
        // bulk copy out of the deque.
        histories.reserve(histories_.size());
        for (const auto& history : histories_) {
            histories.push_back(history);
        }
    }
    std::vector<SimStreamRecord> records;
    // record() is read with the service mutex released, from the shared histories copied above.
    for (const auto& history : histories) {
        records.push_back(history->record());
    }
    return records;
}

std::vector<SimStreamRecord> SimCaptureService::streamRecords(WindowID windowID) const {
    auto all = streamRecords();
    std::erase_if(all, [&](const SimStreamRecord& record) { return record.windowID != windowID; });
    return all;
}

// Running counts only streams whose start completed; activeStreamCount below also counts streams
// still starting or stopping.
int SimCaptureService::runningStreamCount(WindowID windowID) const {
    auto matching = streams(windowID);
    return static_cast<int>(
        std::count_if(matching.begin(), matching.end(), [](auto& s) { return s->isRunning(); }));
}

int SimCaptureService::runningStreamCount() const {
    auto all = streams();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [](auto& s) { return s->isRunning(); }));
}

int SimCaptureService::activeStreamCount(WindowID windowID) const {
    auto matching = streams(windowID);
    return static_cast<int>(std::count_if(matching.begin(), matching.end(), [](auto& s) {
        return s->state() != SimStream::State::stopped;
    }));
}

int SimCaptureService::activeStreamCount() const {
    auto all = streams();
    return static_cast<int>(std::count_if(
        all.begin(), all.end(), [](auto& s) { return s->state() != SimStream::State::stopped; }));
}

int SimCaptureService::shareableContentRequestCount() const {
    std::lock_guard lock(mutex_);
    return contentRequests_;
}

int SimCaptureService::accessRequestCount() const {
    std::lock_guard lock(mutex_);
    return accessRequests_;
}

}  // namespace tovalo::sim
