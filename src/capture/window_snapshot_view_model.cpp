/*
 * Loads thumbnail pictures of one display's windows. A load runs on its own serial queue: it stops
 * earlier streams, lists the display's windows, publishes cached pictures of pinned windows, and
 * opens and starts one stream per other window, one start at a time. Frames come through
 * StreamReceiver on the frame queue; each becomes a WindowSnapshotDetails that is published on the
 * main queue to every display the window overlaps. The five stream maps and sets are read with
 * plain sync blocks on queue_ and written only in barrier blocks there. Every stop goes through
 * stopStreamLocked, which clears a stream's entries before stopping it, so later timers, frames
 * and stop reports that look the stream up find nothing and do nothing.
 */
#include "capture/window_snapshot_view_model.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "base/debug_log.h"
#include "base/text_trimming.h"
#include "capture/thumbnail_size.h"
#include "capture/window_list_utilities.h"
#include "telemetry/analytics_event.h"

namespace tovalo {
namespace {

// Put in front of every console line, whether the line goes to the consoleLine callback or to
// standard output.
constexpr const char* kConsoleTag = "[ThumbnailLoad] ";

// The stream's address as a signed integer. It is used only as "stream_id" in error reports, so
// that reports about the same live stream can be matched.
std::int64_t streamID(const SCStream* stream) {
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(stream));
}

// For example, domain "D", code 3 and description "x" give "domain=D code=3 desc=x".
std::string errorText(const Error& error) {
    return "domain=" + error.domain + " code=" + std::to_string(error.code) +
           " desc=" + error.description;
}

// The operation names reported for one stop occasion: the first for a failed stopCapture, the
// second for a failed removeStreamOutput.
struct OccasionReports {
    const char* stop;
    const char* removal;
};

// Compares windows with snapshots in snapshotsMatchWindows. Window 42 titled "  Notes\n" gives
// "42-Notes". An absent title gives "42-", the same key as an empty title or one made only of
// whitespace.
std::string snapshotKey(WindowID windowID, const std::optional<std::string>& title) {
    std::string key = std::to_string(windowID) + "-";
    if (title) {
        key += trimWhitespaceAndNewlines(*title);
    }
    return key;
}

}  // namespace

// Receives the frames and stop reports of every thumbnail stream. Holds the model weakly, so a
// stream that still holds its output never keeps the model alive.
class WindowSnapshotViewModel::StreamReceiver final : public SCStreamOutput,
                                                      public SCStreamDelegate {
  public:
    explicit StreamReceiver(std::weak_ptr<WindowSnapshotViewModel> model)
        : model_(std::move(model)) {}

    // Runs on the queue given to addStreamOutput (sampleBufferQueue_). A frame that arrives after
    // the model is gone is dropped.
    void didOutputFrame(SCStream& stream, const VideoFrameRef& frame) override {
        if (auto model = model_.lock()) {
            model->handleFrame(stream, frame);
        }
    }
    // Stop reports from a stream reach handleSystemStop only while the model is alive.
    void didStopWithError(SCStream& stream, const Error& error) override {
        if (auto model = model_.lock()) {
            model->handleSystemStop(stream, error);
        }
    }

  private:
    // Weak because the model owns receiver_ and the streams hold it too; a strong reference here
    // would keep the model alive through its own receiver.
    const std::weak_ptr<WindowSnapshotViewModel> model_;
};

// One load: its cancellation, and a group the picture wait sleeps on, left once when the load
// is cancelled so that the wait ends at once.
struct WindowSnapshotViewModel::LoadTask {
    // The group starts entered, so each wake.wait(step) times out until cancel leaves the group.
    explicit LoadTask(const std::shared_ptr<Executor>& executor) : wake(executor) { wake.enter(); }
    void cancel() {
        handle.cancel();
        // The exchange makes sure the group is left only once, even when cancel runs twice or on
        // two threads at the same time; a second leave would unbalance the group.
        if (!woken.exchange(true)) {
            wake.leave();
        }
    }
    bool isCancelled() const { return handle.isCancelled(); }

    CancellationToken token;
    TaskHandle handle{token};
    DispatchGroup wake;
    std::atomic<bool> woken{false};
};

// The constructor is private, so every model is made here and is owned by a shared_ptr. The
// receiver can only be given a weak reference once that shared_ptr exists, which is why it is made
// after construction.
std::shared_ptr<WindowSnapshotViewModel> WindowSnapshotViewModel::make(Dependencies dependencies) {
    auto model = std::shared_ptr<WindowSnapshotViewModel>(
        new WindowSnapshotViewModel(std::move(dependencies)));
    model->receiver_ = std::make_shared<StreamReceiver>(model);
    return model;
}

// queue_ is concurrent so that bookkeeping reads can run side by side while barrier writes run
// alone. The timer queue is concurrent so that timers do not wait for each other.
WindowSnapshotViewModel::WindowSnapshotViewModel(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      queue_(deps_.runtime->makeConcurrentQueue(kStreamMapQueueLabel)),
      sampleBufferQueue_(deps_.runtime->makeSerialQueue(kSampleQueueLabel)),
      loadQueue_(deps_.runtime->makeSerialQueue(kLoadQueueLabel)),
      timerQueue_(deps_.runtime->makeConcurrentQueue("WindowSnapshotViewModel.timers")) {}

WindowSnapshotViewModel::~WindowSnapshotViewModel() {
    // Cancelling first wakes a load that is waiting for pictures and drops any stop-all that is
    // scheduled, before the streams are stopped.
    cancelLoad();
    // The stops' last steps run on the frame queue; from there (or from inside the bookkeeping
    // queue) waiting for them would wait for ourselves.
    stopAll(!sampleBufferQueue_->isCurrent() && !queue_->isCurrent());
}

std::vector<WindowSnapshotDetails> WindowSnapshotViewModel::snapshots(DisplayID displayID) const {
    // Returns a copy of the display's list. An unknown display gives an empty list.
    return snapshots_.read([displayID](const SnapshotMap& map) {
        auto it = map.find(displayID);
        return it != map.end() ? it->second : std::vector<WindowSnapshotDetails>{};
    });
}

std::size_t WindowSnapshotViewModel::activeStreamCount() const {
    // activeStreams_ is touched only inside queue_ blocks, so it is read there.
    return queue_->sync([this] { return activeStreams_.size(); });
}

bool WindowSnapshotViewModel::isLoading() const {
    std::lock_guard lock(loadMutex_);
    // Set from loadSnapshots until the load finishes or is cancelled.
    return loadSnapshotsTask_ != nullptr;
}

void WindowSnapshotViewModel::cancelLoad() {
    std::lock_guard lock(loadMutex_);
    // A newer load stops what an earlier one left running itself; the earlier load's delayed
    // stop must not cut the newer load's streams short.
    delayedStopAll_.cancel();
    // The load keeps its own reference to the task, so dropping this one does not destroy the task
    // while it runs; the load stops when it next checks for cancellation.
    if (loadSnapshotsTask_) {
        loadSnapshotsTask_->cancel();
        loadSnapshotsTask_.reset();
    }
}

void WindowSnapshotViewModel::loadSnapshots(const SCDisplay& display,
                                            std::function<void()> completion) {
    // Cancelling before registering the new task means at most one task is registered at a time.
    cancelLoad();
    auto task = std::make_shared<LoadTask>(deps_.runtime->sharedExecutor());
    {
        std::lock_guard lock(loadMutex_);
        loadSnapshotsTask_ = task;
    }
    std::weak_ptr<WindowSnapshotViewModel> weak = weak_from_this();
    // loadQueue_ is serial, so a new load starts only after the previous runLoad has returned. The
    // block holds the model weakly, so a queued load does not keep it alive.
    loadQueue_->async([weak, task, display, completion = std::move(completion)] {
        if (auto self = weak.lock()) {
            self->runLoad(task, display, completion);
        }
    });
}

// Clears the registration only if it is still this task. A newer load registers its task before
// this one finishes, and that registration must stay.
bool WindowSnapshotViewModel::finishIfCancelled(const std::shared_ptr<LoadTask>& task) {
    if (!task->isCancelled()) {
        return false;
    }
    std::lock_guard lock(loadMutex_);
    if (loadSnapshotsTask_ == task) {
        loadSnapshotsTask_.reset();
    }
    return true;
}

// Runs on loadQueue_. The steps are: stop old streams and wait, reset state, capture or reuse
// pictures, wait briefly for a first picture, report, call completion, and schedule a stop-all.
void WindowSnapshotViewModel::runLoad(const std::shared_ptr<LoadTask>& task,
                                      const SCDisplay& display,
                                      const std::function<void()>& completion) {
    if (deps_.analytics) {
        deps_.analytics->startTimedEvent(AnalyticsEvent::windowSnapshotThumbnailLoad);
    }
    // Waits until every earlier stream has stopped and had its output removed, so the bookkeeping
    // is empty before this load registers new streams.
    stopAll(true);
    if (finishIfCancelled(task)) {
        return;
    }
    const DisplayID displayID = display.displayID;
    // Applications started or ended since the last load are seen afresh.
    sampleBufferQueue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->applications_.reset();
        }
    });
    auto& main = deps_.runtime->mainQueue();
    // The main queue is serial and publish also goes through it asynchronously, so this clear runs
    // before any picture this load publishes.
    main->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->snapshots_.set({});
        }
    });

    const auto content = deps_.contextProvider->currentContent();
    // With no content, the display gets an empty list. Nothing will then arrive, so
    // waitForPictures runs until its deadline.
    if (!content) {
        main->async([weak = weak_from_this(), displayID] {
            if (auto self = weak.lock()) {
                auto map = self->snapshots_.get();
                map[displayID] = {};
                self->snapshots_.set(std::move(map));
            }
        });
    } else {
        // isPinned may be called only on the main thread. The pinned set is therefore built in one
        // main-queue block, and the list's predicate reads only this local set.
        std::set<WindowID> pinned;
        if (deps_.isPinned) {
            main->sync([&] {
                for (const auto& window : content->windows) {
                    if (deps_.isPinned(window.windowID)) {
                        pinned.insert(window.windowID);
                    }
                }
            });
        }
        WindowListContext context = deps_.listContext;
        // Captures pinned by reference; the context is used only by the windows() call just below.
        context.isPinned = [&pinned](WindowID windowID) { return pinned.contains(windowID); };
        const auto candidates =
            WindowListUtilities::windows(display, content->windows, content->displays, context);
        if (finishIfCancelled(task)) {
            return;
        }
        console("display=" + std::to_string(displayID) +
                " candidate_windows=" + std::to_string(candidates.size()));
        for (const auto& window : candidates) {
            if (task->isCancelled()) {
                break;
            }
            // A pinned window with a cached picture is published without opening a stream. A
            // pinned window without one is captured like any other window.
            if (pinned.contains(window.windowID) && deps_.cachedSnapshot) {
                auto cached = main->sync([&] { return deps_.cachedSnapshot(window.windowID); });
                if (cached) {
                    publish(displayID, *cached);
                    continue;
                }
            }
            captureWindow(window, display);
        }
    }
    if (finishIfCancelled(task)) {
        return;
    }
    waitForPictures(task, displayID);

    // This read is queued on the serial main queue after every publish already queued, so the
    // count includes them.
    const std::size_t count = main->sync([&] { return snapshots(displayID).size(); });
    console("display=" + std::to_string(displayID) + " snapshots=" + std::to_string(count));
    if (deps_.analytics) {
        deps_.analytics->track(AnalyticsEvent::windowSnapshotThumbnailLoad,
                               {{"display_id", displayID}, {"snapshot_count", count}});
    }
    if (finishIfCancelled(task)) {
        return;
    }
    // Cancellation happens on the main thread, so checking there again is exact.
    main->sync([&] {
        if (!task->isCancelled() && completion) {
            completion();
        }
    });
    // Only the load that is still registered schedules the stop. A newer load's cancelLoad cancels
    // that stop before it starts its own streams.
    std::lock_guard lock(loadMutex_);
    if (loadSnapshotsTask_ == task) {
        loadSnapshotsTask_.reset();
        // Streams still waiting for a first picture are stopped kStopAfterLoad (3 s) from now,
        // even if their own timers have not fired yet.
        scheduleStopAllLocked(kStopAfterLoad);
    }
}

// Checks the main queue for a picture every step until one exists, the deadline passes, or the
// load is cancelled. With a 1 s wait and 150 ms steps, the loop sleeps at most seven times (at 0,
// 150, …, 900 ms) and returns at the check after about 1.05 s.
void WindowSnapshotViewModel::waitForPictures(const std::shared_ptr<LoadTask>& task,
                                              DisplayID displayID) {
    const TimePoint deadline = deps_.runtime->now() + kPictureWait;
    auto& main = deps_.runtime->mainQueue();
    while (!task->isCancelled()) {
        const bool hasPictures = main->sync([&] { return !snapshots(displayID).empty(); });
        if (hasPictures || deps_.runtime->now() >= deadline) {
            return;
        }
        // Returns early only when the load is cancelled.
        if (task->wake.wait(kPictureWaitStep)) {
            return;
        }
    }
}

void WindowSnapshotViewModel::captureWindow(const SCWindow& window, const SCDisplay& display) {
    const WindowID windowID = window.windowID;
    const ThumbnailSize size =
        ThumbnailSize::forWindow(window.frame.width(), window.frame.height());
    SCStreamConfiguration configuration;
    configuration.width = size.width;
    configuration.height = size.height;
    configuration.pixelFormat = PixelFormat::bgra;
    configuration.showsCursor = false;
    configuration.capturesAudio = false;
    configuration.isThumbnail = true;
    auto stream =
        deps_.captureService->makeStream(SCContentFilter{windowID}, configuration, receiver_);
    // If no stream can be made, the window is skipped without a report.
    if (!stream) {
        return;
    }
    // The registration is queued as a barrier before the start. Any later sync read or barrier on
    // queue_ runs after it, so the first frame's lookup in handleFrame finds the window.
    queue_->asyncBarrier(
        [weak = weak_from_this(), stream, windowID, displayID = display.displayID] {
            if (auto self = weak.lock()) {
                // A second stream for the same window replaces the entry here. The older stream
                // keeps only its streamToWindowID_ and activeStreams_ entries.
                self->windowDisplayMap_[windowID] = displayID;
                self->windowStreamMap_[windowID] = stream;
                self->streamToWindowID_[stream.get()] = windowID;
                self->activeStreams_.insert(stream.get());
            }
        });

    // When adding the output fails, capture is not started and the failure is handled like a
    // failed start.
    std::optional<Error> failure = stream->addStreamOutput(receiver_, sampleBufferQueue_);
    if (!failure) {
        auto result = std::make_shared<std::optional<Error>>();
        // Waiting on the group turns the asynchronous start into a blocking one, so the load
        // starts streams one after another and knows each outcome.
        DispatchGroup started(deps_.runtime->sharedExecutor());
        started.enter();
        stream->startCapture([result, started](const std::optional<Error>& error) mutable {
            *result = error;
            started.leave();
        });
        started.wait();
        failure = *result;
    }
    if (!failure) {
        console("stream_started window_id=" + std::to_string(windowID) +
                " size=" + std::to_string(size.width) + "x" + std::to_string(size.height));
        scheduleFirstFrameTimeout(stream, windowID);
        return;
    }
    console("stream_start_failed window_id=" + std::to_string(windowID) + " " +
            errorText(*failure));
    if (deps_.errorReporter) {
        deps_.errorReporter->capture(
            *failure, ReportLevel::error, std::nullopt,
            {{"operation", "WindowSnapshotViewModel.loadSnapshots.startCapture"},
             {"display_id", display.displayID},
             {"window_id", windowID},
             {"width", size.width},
             {"height", size.height}});
    }
    // Queued after the registration barrier, so the stop finds the stream's entries and removes
    // them.
    queue_->asyncBarrier([weak = weak_from_this(), stream] {
        if (auto self = weak.lock()) {
            self->stopStreamLocked(stream, StopOccasion::startFailed);
        }
    });
}

// Fires once, kFirstFrameTimeout (3 s) after the start. The stream may get a frame or be stopped
// between the first check and the barrier, so the condition is checked again inside the barrier.
void WindowSnapshotViewModel::scheduleFirstFrameTimeout(const std::shared_ptr<SCStream>& stream,
                                                        WindowID windowID) {
    std::weak_ptr<WindowSnapshotViewModel> weak = weak_from_this();
    std::weak_ptr<SCStream> weakStream = stream;
    timerQueue_->asyncAfter(kFirstFrameTimeout, [weak, weakStream, windowID] {
        auto self = weak.lock();
        auto started = weakStream.lock();
        // If the stream object is already gone, it was stopped and released, so there is nothing
        // to time out.
        if (!self || !started) {
            return;
        }
        const StreamKey key = started.get();
        auto isWaiting = [key](const WindowSnapshotViewModel& model) {
            return model.activeStreams_.contains(key) && !model.firstFrameReceived_.contains(key);
        };
        // A quick concurrent read first, so the line is logged and a barrier queued only for a
        // stream that is really waiting.
        if (!self->queue_->sync([&] { return isWaiting(*self); })) {
            return;
        }
        self->console("first_frame_timeout window_id=" + std::to_string(windowID));
        self->queue_->asyncBarrier([weak, started, isWaiting] {
            if (auto model = weak.lock(); model && isWaiting(*model)) {
                model->stopStreamLocked(started, StopOccasion::firstFrameTimeout);
            }
        });
    });
}

// Replaces the handle that cancelLoad cancels. The caller holds loadMutex_ because cancelLoad
// reads the handle under that lock.
void WindowSnapshotViewModel::scheduleStopAllLocked(Duration delay) {
    std::weak_ptr<WindowSnapshotViewModel> weak = weak_from_this();
    delayedStopAll_ = timerQueue_->asyncAfter(delay, [weak] {
        if (auto self = weak.lock()) {
            self->stopAll(true);
        }
    });
}

void WindowSnapshotViewModel::handleFrame(SCStream& stream, const VideoFrameRef& frame) {
    // Empty frames are ignored and do not count as a first picture.
    if (!frame) {
        return;
    }
    const StreamKey key = &stream;
    const auto windowID = queue_->sync([this, key]() -> std::optional<WindowID> {
        auto it = streamToWindowID_.find(key);
        return it != streamToWindowID_.end() ? std::optional(it->second) : std::nullopt;
    });
    // A stream without an entry was already stopped or never registered, so its frame is dropped.
    if (!windowID) {
        return;
    }

    // If the window is no longer listed, the snapshot gets kUntitledWindowTitle, kUnknownAppName
    // and no icon, and is published under the display it was registered with.
    const auto content = deps_.contextProvider->currentContent();
    const SCWindow* window = nullptr;
    if (content) {
        for (const auto& candidate : content->windows) {
            if (candidate.windowID == *windowID) {
                window = &candidate;
                break;
            }
        }
    }
    const auto& owner = window ? window->owningApplication : std::nullopt;
    RunningApplicationRef application;
    if (owner) {
        application = runningApplication(owner->bundleIdentifier);
    }
    // The name is chosen in order: the running application's localized name, then the owner's
    // application name, then kUnknownAppName.
    std::string appName = application ? application->localizedName() : std::string();
    if (appName.empty()) {
        appName = owner ? owner->applicationName : std::string(kUnknownAppName);
    }
    WindowSnapshotDetails snapshot{
        .id = *windowID,
        .windowID = *windowID,
        .title = window && window->title ? *window->title : std::string(kUntitledWindowTitle),
        .appName = std::move(appName),
        .appIcon = application ? application->icon() : nullptr,
        .image = frame,
        .bundleIdentifier = owner ? std::optional(owner->bundleIdentifier) : std::nullopt,
    };

    // Every display whose frame intersects the window's frame gets the snapshot, so a window that
    // spans two displays appears in both lists.
    std::vector<DisplayID> targets;
    if (window) {
        for (const auto& display : content->displays) {
            if (intersects(display.frame, window->frame)) {
                targets.push_back(display.displayID);
            }
        }
    }
    if (targets.empty()) {
        const auto listedUnder = queue_->sync([this, id = *windowID]() -> std::optional<DisplayID> {
            auto it = windowDisplayMap_.find(id);
            return it != windowDisplayMap_.end() ? std::optional(it->second) : std::nullopt;
        });
        if (listedUnder) {
            targets.push_back(*listedUnder);
        }
    }
    for (DisplayID displayID : targets) {
        publish(displayID, snapshot);
    }

    std::weak_ptr<WindowSnapshotViewModel> weak = weak_from_this();
    // Only the first frame of a stream that is still active is marked. A stopped stream gets no
    // mark, because its address may be reused by a new stream.
    queue_->asyncBarrier([weak, key, id = *windowID] {
        auto self = weak.lock();
        // A stream already stopped keeps no mark: its identity may be reused.
        if (self && self->activeStreams_.contains(key) &&
            self->firstFrameReceived_.insert(key).second) {
            self->console("first_frame_received window_id=" + std::to_string(id));
        }
    });
    // Every frame queues one of these timers. Once the first one stops the stream, the rest find
    // it inactive or replaced and do nothing.
    timerQueue_->asyncAfter(kStopAfterFirstPicture, [weak, key, id = *windowID] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->queue_->asyncBarrier([weak, key, id] {
            auto model = weak.lock();
            if (!model) {
                return;
            }
            auto it = model->windowStreamMap_.find(id);
            // If a newer stream has taken the window's entry, this timer leaves it alone; the
            // timer stops only the stream that produced the frame.
            if (it != model->windowStreamMap_.end() && it->second.get() == key &&
                model->activeStreams_.contains(key)) {
                model->stopStreamLocked(it->second, StopOccasion::afterFirstPicture);
            }
        });
    });
}

RunningApplicationRef WindowSnapshotViewModel::runningApplication(const std::string& bundleID) {
    if (!deps_.workspace) {
        return nullptr;
    }
    // One look at the running applications per load, not one per picture: asking the
    // workspace for one identifier costs as much as listing them all.
    if (!applications_) {
        // try_emplace keeps the first running application listed for each bundle identifier and
        // ignores later duplicates.
        applications_.emplace();
        for (auto& app : deps_.workspace->runningApplications()) {
            applications_->try_emplace(app->bundleIdentifier(), app);
        }
    }
    auto it = applications_->find(bundleID);
    return it != applications_->end() ? it->second : nullptr;
}

void WindowSnapshotViewModel::handleSystemStop(SCStream& stream, const Error& error) {
    TOVALO_DEBUG_LOG("WindowSnapshot", "Stream stopped with error: " + errorText(error));
    console("stream_stopped_error " + errorText(error));
    const StreamKey key = &stream;
    if (deps_.errorReporter) {
        deps_.errorReporter->capture(error, ReportLevel::error, std::nullopt,
                                     {{"operation", "WindowSnapshotViewModel.didStopWithError"},
                                      {"stream_id", streamID(key)}});
    }
    // The bookkeeping is cleared through the usual stop path. streamFor returns null when the
    // stream was already stopped or replaced, and then nothing more happens.
    queue_->asyncBarrier([weak = weak_from_this(), key] {
        if (auto self = weak.lock()) {
            if (auto shared = self->streamFor(key)) {
                self->stopStreamLocked(shared, StopOccasion::systemStop);
            }
        }
    });
}

// Returns the owning pointer only if the stream is still its window's current stream. This turns a
// raw key back into a reference that can be stopped.
std::shared_ptr<SCStream> WindowSnapshotViewModel::streamFor(StreamKey key) const {
    auto it = streamToWindowID_.find(key);
    if (it == streamToWindowID_.end()) {
        return nullptr;
    }
    auto stream = windowStreamMap_.find(it->second);
    return stream != windowStreamMap_.end() && stream->second.get() == key ? stream->second
                                                                           : nullptr;
}

void WindowSnapshotViewModel::stopStreamLocked(std::shared_ptr<SCStream> stream,
                                               StopOccasion occasion,
                                               std::function<void()> continuation) {
    const StreamKey key = stream.get();
    // Each stream is stopped once: a stop that finds it stopped already only continues.
    if (activeStreams_.erase(key) == 0) {
        if (continuation) {
            continuation();
        }
        return;
    }
    // The entries are removed before the asynchronous stop, so every lookup after this barrier
    // sees the stream as gone.
    std::optional<WindowID> windowID;
    if (auto it = streamToWindowID_.find(key); it != streamToWindowID_.end()) {
        windowID = it->second;
        streamToWindowID_.erase(it);
        auto mapped = windowStreamMap_.find(*windowID);
        // The window's entries are removed only if they still point at this stream, so a newer
        // stream for the same window keeps its entries.
        if (mapped != windowStreamMap_.end() && mapped->second.get() == key) {
            windowStreamMap_.erase(mapped);
            windowDisplayMap_.erase(*windowID);
        }
    }
    firstFrameReceived_.erase(key);

    static const std::map<StopOccasion, OccasionReports> kReports = {
        {StopOccasion::afterFirstPicture,
         {"Stop stream error", "removeStreamOutput stop-after-first-frame error"}},
        {StopOccasion::firstFrameTimeout,
         {"Timeout stop stream error", "removeStreamOutput timeout error"}},
        {StopOccasion::startFailed,
         {"startCapture failure stop stream", "removeStreamOutput startCapture failure"}},
        {StopOccasion::systemStop,
         {"didStopWithError stop error", "removeStreamOutput didStopWithError error"}},
        {StopOccasion::stopAll,
         {"stopAllStreams stop error", "removeStreamOutput error during stopAllStreams"}},
    };
    // Every StopOccasion has an entry in the table above.
    const OccasionReports reports = kReports.at(occasion);
    // What runs after the stop holds no model: a stop finishes even when the model is gone.
    stream->stopCapture([stream, receiver = receiver_, reporter = deps_.errorReporter,
                         frames = sampleBufferQueue_, reports, windowID,
                         continuation =
                             std::move(continuation)](const std::optional<Error>& error) {
        const std::int64_t id = streamID(stream.get());
        // Stopping a stream that no longer runs (it ended by itself, or never started) is an
        // expected outcome.
        if (error && error->code != kSCStreamErrorAttemptToStopStreamState && reporter) {
            reporter->capture(*error, ReportLevel::error, std::nullopt,
                              {{"operation", reports.stop}, {"stream_id", id}});
        }
        // Removal runs on the queue the output was added with, so it comes after any frames
        // already queued there.
        frames->async([stream, receiver, reporter, reports, windowID, continuation, id] {
            if (auto failure = stream->removeStreamOutput(receiver); failure && reporter) {
                reporter->capture(*failure, ReportLevel::error, std::nullopt,
                                  {{"operation", reports.removal},
                                   {"stream_id", id},
                                   {"window_id", windowID ? Value(*windowID) : Value("<nil>")}});
            }
            if (continuation) {
                continuation();
            }
        });
    });
}

void WindowSnapshotViewModel::stopAllLocked(DispatchGroup& group) {
    // Iterates over a copy because stopStreamLocked erases entries from windowStreamMap_ during
    // the loop. The group is entered once per mapped stream and left when that stream's removal
    // finishes, or at once if the stream is not active.
    const auto streams = windowStreamMap_;
    for (const auto& [windowID, stream] : streams) {
        group.enter();
        if (activeStreams_.contains(stream.get())) {
            stopStreamLocked(stream, StopOccasion::stopAll, [group]() mutable { group.leave(); });
        } else {
            group.leave();
        }
    }
    windowStreamMap_.clear();
    streamToWindowID_.clear();
    windowDisplayMap_.clear();
    firstFrameReceived_.clear();
    activeStreams_.clear();
}

void WindowSnapshotViewModel::stopAll(bool wait) {
    DispatchGroup group(deps_.runtime->sharedExecutor());
    // The barrier returns once every stop has been issued. The group then waits for each stop and
    // removal; with no streams the group was never entered, so the wait returns at once.
    queue_->syncBarrier([this, &group] { stopAllLocked(group); });
    if (wait) {
        group.wait();
    }
}

void WindowSnapshotViewModel::stopAllStreams() {
    cancelLoad();
    stopAll(true);
    // Cleared on the main queue, after any publish that is already queued there.
    deps_.runtime->mainQueue()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->snapshots_.set({});
        }
    });
}

void WindowSnapshotViewModel::publish(DisplayID displayID, const WindowSnapshotDetails& snapshot) {
    // Copies the map, changes it and sets it again, so observers see one whole change. A snapshot
    // with an existing id replaces that entry in its place; otherwise it is appended. For example,
    // list [7, 9] with a new picture of 9 stays [7, 9], and a picture of 12 gives [7, 9, 12].
    deps_.runtime->mainQueue()->async([weak = weak_from_this(), displayID, snapshot] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto map = self->snapshots_.get();
        auto& list = map[displayID];
        bool replaced = false;
        for (auto& entry : list) {
            if (entry.id == snapshot.id) {
                entry = snapshot;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            list.push_back(snapshot);
        }
        self->snapshots_.set(std::move(map));
    });
}

bool WindowSnapshotViewModel::snapshotsMatchWindows(const std::vector<SCWindow>& windows,
                                                    const SCDisplay& display,
                                                    const std::vector<SCDisplay>& displays) const {
    WindowListContext context = deps_.listContext;
    // Here the caller's isPinned is used directly, because this method is documented to run on the
    // main thread.
    if (deps_.isPinned) {
        context.isPinned = deps_.isPinned;
    }
    // Sets ignore order and duplicate keys, so two windows with the same ID and trimmed title
    // count once.
    std::set<std::string> listed;
    for (const auto& window : WindowListUtilities::windows(display, windows, displays, context)) {
        listed.insert(snapshotKey(window.windowID, window.title));
    }
    std::set<std::string> shown;
    for (const auto& snapshot : snapshots(display.displayID)) {
        shown.insert(snapshotKey(snapshot.windowID, snapshot.title));
    }
    return listed == shown;
}

void WindowSnapshotViewModel::console(const std::string& line) const {
    if (deps_.consoleLine) {
        deps_.consoleLine(kConsoleTag + line);
        return;
    }
    const std::string text = kConsoleTag + line + "\n";
    // Flushed at once so that lines are not lost or held back when the program stops.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace tovalo
