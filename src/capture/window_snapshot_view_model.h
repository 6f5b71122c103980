#pragma once

// The thumbnail loader: still pictures of the windows listed under one display, for the window
// screen. For every listed window it opens a short-lived capture stream at thumbnail size
// (ThumbnailSize), keeps the first picture and stops the stream 0.15 s later, or after 3 s
// without a picture. Pinned windows are not captured again: their picture comes from the pinned
// window manager's cache. Results are published per display, in arrival order.
//
// Threads: `snapshots` is written on the main queue only. The stream bookkeeping is guarded by
// the concurrent queue "com.tovalohq.tovalo.windowStreamMap" (plain synchronous reads, barrier
// writes); frames and output removals run on the serial queue
// "com.tovalohq.tovalo.windowSnapshot.stream"; a load runs as one cancellable task on a queue of
// its own; timers hold the model weakly. Stop-all waits for every stream's stop and output
// removal, so it is never entered from the frame queue or from a block on the bookkeeping queue
// (the destructor, which may run there, then stops without waiting). Owned by the window screen.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/dispatch_group.h"
#include "base/dispatch_runtime.h"
#include "base/published.h"
#include "capture/capture_service.h"
#include "capture/window_capture_context_provider.h"
#include "capture/window_list_context.h"
#include "capture/window_snapshot_details.h"
#include "platform/capture_types.h"
#include "platform/workspace.h"
#include "telemetry/analytics_tracker.h"
#include "telemetry/error_reporter.h"

namespace tovalo {

class WindowSnapshotViewModel : public std::enable_shared_from_this<WindowSnapshotViewModel> {
  public:
    using SnapshotMap = std::map<DisplayID, std::vector<WindowSnapshotDetails>>;

    struct Dependencies {
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<CaptureService> captureService;
        std::shared_ptr<WindowCaptureContextProvider> contextProvider;
        // Running applications: the display name and icon of each window's owner.
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<ErrorReporter> errorReporter;
        std::shared_ptr<AnalyticsTracker> analytics;
        // Exclusions and pinned displays for the window list (isPinned is filled by the model).
        WindowListContext listContext;
        // Main thread. Whether a window is pinned, and the picture the pinned window manager
        // keeps of it. Unset: none is pinned.
        std::function<bool(WindowID)> isPinned;
        std::function<std::optional<WindowSnapshotDetails>(WindowID)> cachedSnapshot;
        // Where the "[ThumbnailLoad] " lines go in every build. Unset: standard output.
        std::function<void(const std::string&)> consoleLine;
    };

    static constexpr const char* kStreamMapQueueLabel = "com.tovalohq.tovalo.windowStreamMap";
    static constexpr const char* kSampleQueueLabel = "com.tovalohq.tovalo.windowSnapshot.stream";
    static constexpr const char* kLoadQueueLabel = "WindowSnapshotViewModel.load";
    // A stream is stopped this long after its first picture ...
    static constexpr Duration kStopAfterFirstPicture = std::chrono::milliseconds(150);
    // ... or after this long without one.
    static constexpr Duration kFirstFrameTimeout = std::chrono::seconds(3);
    // A finished load leaves its streams running at most this long.
    static constexpr Duration kStopAfterLoad = std::chrono::seconds(3);
    // A load waits this long for a first picture, looking every kPictureWaitStep.
    static constexpr Duration kPictureWait = std::chrono::seconds(1);
    static constexpr Duration kPictureWaitStep = std::chrono::milliseconds(150);

    static std::shared_ptr<WindowSnapshotViewModel> make(Dependencies dependencies);
    // Stops every thumbnail stream and waits for it (see above).
    ~WindowSnapshotViewModel();
    WindowSnapshotViewModel(const WindowSnapshotViewModel&) = delete;
    WindowSnapshotViewModel& operator=(const WindowSnapshotViewModel&) = delete;

    // Main thread. Display ID → that display's snapshots, in arrival order.
    Published<SnapshotMap>& snapshots() { return snapshots_; }
    std::vector<WindowSnapshotDetails> snapshots(DisplayID displayID) const;

    // Main thread. Cancels a running load, then loads the pictures of `display`'s windows;
    // `completion` runs on the main queue when this load finishes uncancelled.
    void loadSnapshots(const SCDisplay& display, std::function<void()> completion);
    // Whether the published snapshots of `display` name exactly the windows listed under it now
    // (by window ID and trimmed title; order does not matter).
    bool snapshotsMatchWindows(const std::vector<SCWindow>& windows, const SCDisplay& display,
                               const std::vector<SCDisplay>& displays) const;
    // Cancels the load, stops every thumbnail stream (waiting for it) and clears `snapshots`.
    void stopAllStreams();

    // What the model keeps of its streams, for tests.
    std::size_t activeStreamCount() const;
    bool isLoading() const;

  private:
    class StreamReceiver;
    struct LoadTask;
    enum class StopOccasion {
        afterFirstPicture,
        firstFrameTimeout,
        startFailed,
        systemStop,
        stopAll
    };
    using StreamKey = const SCStream*;

    explicit WindowSnapshotViewModel(Dependencies dependencies);

    void runLoad(const std::shared_ptr<LoadTask>& task, const SCDisplay& display,
                 const std::function<void()>& completion);
    // Opens, registers and starts the thumbnail stream of one window.
    void captureWindow(const SCWindow& window, const SCDisplay& display);
    void waitForPictures(const std::shared_ptr<LoadTask>& task, DisplayID displayID);
    bool finishIfCancelled(const std::shared_ptr<LoadTask>& task);
    void scheduleFirstFrameTimeout(const std::shared_ptr<SCStream>& stream, WindowID windowID);
    // With loadMutex_ held.
    void scheduleStopAllLocked(Duration delay);

    void handleFrame(SCStream& stream, const VideoFrameRef& frame);
    void handleSystemStop(SCStream& stream, const Error& error);
    // On the frame queue: the first running application with `bundleID`, from a list taken once
    // per load.
    RunningApplicationRef runningApplication(const std::string& bundleID);

    // Inside a barrier block on queue_.
    // Takes the stream by value: the reference may be an entry this erases.
    void stopStreamLocked(std::shared_ptr<SCStream> stream, StopOccasion occasion,
                          std::function<void()> continuation = {});
    void stopAllLocked(DispatchGroup& group);
    // Stop-all from outside queue_: runs it in a barrier and waits unless `wait` is false.
    void stopAll(bool wait);

    std::shared_ptr<SCStream> streamFor(StreamKey key) const;
    void publish(DisplayID displayID, const WindowSnapshotDetails& snapshot);
    void console(const std::string& line) const;
    void cancelLoad();

    const Dependencies deps_;
    const std::shared_ptr<DispatchQueue> queue_;
    const std::shared_ptr<DispatchQueue> sampleBufferQueue_;
    const std::shared_ptr<DispatchQueue> loadQueue_;
    const std::shared_ptr<DispatchQueue> timerQueue_;
    std::shared_ptr<StreamReceiver> receiver_;

    Published<SnapshotMap> snapshots_;

    // Guarded by queue_.
    std::map<WindowID, std::shared_ptr<SCStream>> windowStreamMap_;
    std::map<StreamKey, WindowID> streamToWindowID_;
    std::map<WindowID, DisplayID> windowDisplayMap_;
    std::set<StreamKey> activeStreams_;
    std::set<StreamKey> firstFrameReceived_;

    // Frame queue only; reset at every load.
    std::optional<std::map<std::string, RunningApplicationRef>> applications_;

    // The running load and the stop a finished load scheduled; set on the main thread, cleared
    // by the load itself when it ends.
    mutable std::mutex loadMutex_;
    std::shared_ptr<LoadTask> loadSnapshotsTask_;
    TaskHandle delayedStopAll_;
};

}  // namespace tovalo
