/*
 * Tests WindowStreamController against a simulated desktop and capture service, all driven by a
 * manually stepped dispatch runtime, so queued work and timers run only when a test calls
 * runUntilIdle or advanceBy. The fixture wires each controller to a real context provider, stream
 * registry and window-server info, a fake pinned-window directory, and a wrapper around the
 * simulated capture service that timestamps every stream it makes. A test usually makes a
 * controller, starts it, then delivers frames or injects failures through the simulated service
 * and advances time. It then checks the layer, the stored snapshots, the registry and the
 * service's per-window stream records. The groups cover frames and snapshots, starting and
 * stopping, the ways a session can end, one controller per window, and restart backoff.
 */
#include "capture/window_stream_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "capture/window_server_info.h"
#include "platform/sim/sim_bundle_info.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_error_reporting_client.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_uncaught_exception_hooks.h"
#include "platform/sim/sim_video_frame.h"
#include "platform/sim/sim_video_layer.h"
#include "platform/sim/sim_window_server.h"
#include "platform/sim/sim_workspace.h"
#include "support/forwarding_capture_service.h"

namespace tovalo {
namespace {

using namespace std::chrono_literals;

// The pinned windows as a controller sees them: which have an overlay, and the pictures kept.
class FakePinnedWindows final : public PinnedWindowDirectory {
  public:
    // A window counts as pinned only while its ID is in the set; tests insert it before starting a
    // controller to make a second controller fail.
    bool isPinned(WindowID windowID) const override { return pinned.count(windowID) > 0; }
    void storeCachedSnapshot(WindowID windowID, WindowSnapshotDetails snapshot) override {
        // Appends rather than replacing, so a test can count one entry per session, e.g. two
        // sessions leave two entries.
        snapshots.emplace_back(windowID, std::move(snapshot));
    }

    // Public so tests can set it directly.
    std::set<WindowID> pinned;
    std::vector<std::pair<WindowID, WindowSnapshotDetails>> snapshots;
};

// Passes everything to the simulated service and notes when each stream was asked for, which
// is when a controller (re)started capture.
class StartRecordingCaptureService final : public test_support::ForwardingCaptureService {
  public:
    // Keeps only a reference to the clock, so the clock has to outlive this wrapper.
    StartRecordingCaptureService(std::shared_ptr<CaptureService> inner, const Clock& clock)
        : ForwardingCaptureService(std::move(inner)), clock_(clock) {}

    std::shared_ptr<SCStream> makeStream(const SCContentFilter& filter,
                                         const SCStreamConfiguration& configuration,
                                         std::weak_ptr<SCStreamDelegate> delegate) override {
        {
            // starts_ is written here and copied in starts() under the same mutex, so a read on
            // another thread never sees a half-grown vector.
            std::lock_guard lock(mutex_);
            // Recorded before forwarding, so an attempt that then fails to start still counts; the
            // restart tests read the gaps between consecutive entries as the backoff delays.
            starts_.push_back(clock_.now());
        }
        return ForwardingCaptureService::makeStream(filter, configuration, std::move(delegate));
    }

    // Returns a copy taken under the lock, so the caller can iterate it while capture goes on.
    std::vector<TimePoint> starts() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }

  private:
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<TimePoint> starts_;
};

class WindowStreamControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reporter->start();
        editor = desktop->launchApp("org.example.Editor", "Editor");
        windowID = desktop->openWindow(editor, "Notes", kFrame);
    }

    // Work a controller queued as it went (its session's stop, which may wait out the service's
    // stop delay) holds the runtime; let it finish, so nothing is left holding the runtime that
    // holds it.
    void TearDown() override { runtime->advanceBy(1s); }

    std::shared_ptr<WindowStreamController> makeController() {
        auto info = windowServerInfo;
        // Every controller made in one test shares the fixture's registry, pinned directory and
        // layer factory, so layerOf(0) is the first layer made by any of them.
        auto controller = WindowStreamController::create({
            .runtime = runtime,
            .captureService = service,
            .errorReporter = reporter,
            .diagnostics = {},
            .registry = registry,
            .contextProvider = provider,
            .workspace = desktop->workspace(),
            .pinnedWindows = pinnedWindows,
            .videoLayerFactory = layers,
        });
        // Counts first-frame announcements across all sessions of this controller, which is how
        // the tests check for one per session.
        controller->setOnFirstFrame([this] { ++firstFrames; });
        return controller;
    }

    // Gives the window the Editor app's process ID, so its owner is a running application;
    // onScreen false is used to show no restart follows a failure.
    SCWindow window(WindowID id, bool onScreen = true) const {
        return SCWindow{
            id, kFrame, "Notes",
            SCRunningApplication{"org.example.Editor", "Editor", editor->processIdentifier()},
            onScreen};
    }

    // The default scale of 2.0 turns 800 × 600 into frames of 1600 × 1200, which the first test
    // checks. Running until idle lets the asynchronous start finish before a test asserts on it.
    void start(WindowStreamController& controller, double width = 800, double height = 600) {
        controller.startCapture(window(windowID), kDisplay, width, height, 2.0);
        runtime->runUntilIdle();
    }

    // The completion is ignored; running until idle afterwards is what makes currentContent()
    // reflect the desktop as it now is.
    void refreshContent() {
        provider->refreshContent([](const auto&, bool) {});
        runtime->runUntilIdle();
    }

    sim::SimCaptureService& simService() { return desktop->captureService(); }
    sim::SimVideoLayer& layerOf(std::size_t index) { return *layers->made().at(index); }

    // Matches the default 800 × 600 passed to start().
    const Rect kFrame{100, 100, 800, 600};
    const SCDisplay kDisplay{1, Rect{0, 0, 1440, 900}, 1440, 900};

    // Members are built in declaration order, so the runtime exists before the desktop and
    // everything that takes it, and the desktop before the services drawn from it.
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<sim::SimDesktop> desktop = sim::SimDesktop::make(runtime);
    // Controllers get this wrapper, while the provider below gets the unwrapped service, so
    // starts() counts only streams the controllers asked for.
    std::shared_ptr<StartRecordingCaptureService> service =
        std::make_shared<StartRecordingCaptureService>(desktop->sharedCaptureService(),
                                                       runtime->clock());
    std::shared_ptr<WindowServerInfo> windowServerInfo =
        WindowServerInfo::create(desktop->windowServer(), runtime);
    sim::SimErrorReportingClient client;
    sim::SimUncaughtExceptionHooks hooks;
    std::shared_ptr<ErrorReporter> reporter = std::make_shared<ErrorReporter>(
        client, hooks, "https://0123456789abcdef0123456789abcdef@host/42");
    std::shared_ptr<InMemoryPreferencesStore> preferences =
        std::make_shared<InMemoryPreferencesStore>(desktop->defaultCenter().get());
    // The lambda holds its own shared_ptr to the window-server info, so lookups stay valid even if
    // the member is later reassigned.
    std::shared_ptr<WindowCaptureContextProvider> provider = WindowCaptureContextProvider::create(
        {runtime, desktop->sharedCaptureService(),
         [info = windowServerInfo](WindowID id) { return info->windowInfo(id); },
         desktop->workspace(), desktop->bundleInfo(), preferences, desktop->defaultCenter(),
         reporter});
    // One registry per test, shared by every controller, is what enforces one controller per
    // window.
    std::shared_ptr<WindowStreamRegistry> registry =
        std::make_shared<WindowStreamRegistry>(*runtime);
    std::shared_ptr<FakePinnedWindows> pinnedWindows = std::make_shared<FakePinnedWindows>();
    std::shared_ptr<sim::SimVideoLayerFactory> layers =
        std::make_shared<sim::SimVideoLayerFactory>(runtime);
    std::shared_ptr<sim::SimRunningApplication> editor;
    WindowID windowID = 0;
    int firstFrames = 0;
};

// ---- Frames, first frame and snapshot ----

TEST_F(WindowStreamControllerTest, FramesReachTheLayerOnTheMainThreadAndTheFirstOneIsKept) {
    auto controller = makeController();
    start(*controller);
    // ASSERT stops the test here, since the frame checks below mean nothing without a running
    // session.
    ASSERT_TRUE(controller->isCapturing().get());
    EXPECT_FALSE(controller->hasError().get());

    for (int i = 0; i < 3; ++i) {
        // Three frames 100 ms apart: the layer ends up showing the last (sequence 3), while the
        // snapshot comes from the first.
        simService().deliverFrame(windowID);
        runtime->advanceBy(100ms);
    }

    auto& layer = layerOf(0);
    ASSERT_NE(layer.shownFrame(), nullptr);
    // A reference dynamic_cast throws if the layer holds another frame type, which fails the test
    // rather than reading a wrong object.
    const auto& shown = dynamic_cast<const sim::SimVideoFrame&>(*layer.shownFrame());
    EXPECT_EQ(shown.sequenceNumber(), 3u);
    EXPECT_EQ(shown.width(), 1600u);
    // Zero means the controller moved every frame to the main thread before handing it to the
    // layer.
    EXPECT_EQ(layer.callsOffMainThread(), 0);
    EXPECT_EQ(firstFrames, 1);

    ASSERT_EQ(pinnedWindows->snapshots.size(), 1u);
    const auto& [id, snapshot] = pinnedWindows->snapshots.front();
    EXPECT_EQ(id, windowID);
    EXPECT_EQ(snapshot.id, windowID);
    EXPECT_EQ(snapshot.title, "Notes");
    EXPECT_EQ(snapshot.appName, "Editor");
    EXPECT_EQ(snapshot.bundleIdentifier, "org.example.Editor");
    ASSERT_NE(snapshot.image, nullptr);
    // The picture is the first frame shrunk to a thumbnail's size (the 1600 × 1200 frame keeps
    // its shape), not the frame itself: keeping that would hold a full-size picture per pin.
    EXPECT_EQ(snapshot.image->width(), 320u);
    // 1600 × 1200 scaled by 0.2 gives 320 × 240, keeping the 4:3 shape.
    EXPECT_EQ(snapshot.image->height(), 240u);
    // A null cast shows the snapshot is a new image and not the frame object itself.
    EXPECT_EQ(dynamic_cast<const sim::SimVideoFrame*>(snapshot.image.get()), nullptr);
    std::uint32_t pixel = 0;
    // Reads the 4-byte pixel at row 100, column 50: offset bytesPerRow × 100 + 4 × 50. memcpy
    // avoids an unaligned read through a cast pointer.
    std::memcpy(&pixel, snapshot.image->data() + snapshot.image->bytesPerRow() * 100 + 4 * 50, 4);
    // Compared with the fill of frame sequence 1, so the picture is taken from the first frame
    // only.
    EXPECT_EQ(pixel, sim::SimVideoFrame::fillColour(windowID, 1));
}

// The first session gets one frame and the second gets two, so three frames must yield exactly two
// announcements and two snapshots.
TEST_F(WindowStreamControllerTest, EverySessionAnnouncesItsFirstFrameOnce) {
    auto controller = makeController();
    start(*controller);
    simService().deliverFrame(windowID);
    runtime->advanceBy(100ms);
    // Stopped without a completion callback; the same controller is then started again.
    controller->stopCapture();
    start(*controller);
    simService().deliverFrame(windowID);
    runtime->advanceBy(100ms);
    simService().deliverFrame(windowID);
    runtime->advanceBy(100ms);

    EXPECT_EQ(firstFrames, 2);
    EXPECT_EQ(pinnedWindows->snapshots.size(), 2u);
}

// No simulated app has process ID 9999, so the owner is not running and the controller has to fall
// back on defaults for the missing names.
TEST_F(WindowStreamControllerTest, AWindowWithoutRunningOwnerGetsTheFallbackNames) {
    auto controller = makeController();
    SCWindow orphan = window(windowID);
    orphan.title.reset();
    orphan.owningApplication = SCRunningApplication{"org.example.Gone", "Gone", 9999};
    controller->startCapture(orphan, kDisplay, 800, 600, 1.0);
    runtime->runUntilIdle();
    simService().deliverFrame(windowID);
    runtime->advanceBy(100ms);

    ASSERT_EQ(pinnedWindows->snapshots.size(), 1u);
    const auto& snapshot = pinnedWindows->snapshots.front().second;
    EXPECT_EQ(snapshot.title, "Untitled Window");
    EXPECT_EQ(snapshot.appName, "Unknown App");
    // With no running owner there is no icon to take, while the bundle identifier still comes from
    // the SCWindow.
    EXPECT_EQ(snapshot.appIcon, nullptr);
    EXPECT_EQ(snapshot.bundleIdentifier, "org.example.Gone");
}

// ---- Start and stop ----

TEST_F(WindowStreamControllerTest, StartingAnActiveControllerDoesNothing) {
    auto controller = makeController();
    start(*controller);
    // The second start finds the session active, so no second stream is made.
    start(*controller);

    EXPECT_EQ(service->starts().size(), 1u);
    EXPECT_EQ(simService().runningStreamCount(windowID), 1);
}

TEST_F(WindowStreamControllerTest, StopEndsTheStreamAndReleasesTheWindow) {
    auto controller = makeController();
    start(*controller);
    bool completed = false;
    // The completion is checked right after the call, before the runtime runs, so it has to run
    // synchronously.
    controller->stopCapture([&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_FALSE(controller->isCapturing().get());
    // Lets the queued stop work finish before active streams are counted.
    runtime->runUntilIdle();

    EXPECT_EQ(simService().activeStreamCount(windowID), 0);
    EXPECT_EQ(registry->registeredController(windowID), nullptr);
    // A later stop status of the old session does not bring anything back.
    EXPECT_FALSE(controller->isCapturing().get());
}

// ---- Sessions that end ----

Error streamFailure() {
    // Used wherever a test needs a stream to end or start with a failure; the tests rely only on
    // it being an error.
    return Error{kSCStreamErrorDomain, -3815, "stream failed"};
}

// However a session ends, its stream is stopped and its output removed before the session goes;
// a stream merely let go of would end with neither. The service is slow to stop, so the old
// session's stop reports after its successor started, and must not disturb it.
TEST_F(WindowStreamControllerTest, EverySessionThatEndsStopsItsStreamAndRemovesItsOutput) {
    // Each case ends the running session in its own way; the checks after it are the same for all.
    struct EndCase {
        const char* name;
        // Ends the capturing session of `controller`; returns the controller capturing the
        // window afterwards, if any.
        std::function<std::shared_ptr<WindowStreamController>(
            std::shared_ptr<WindowStreamController>&)>
            end;
    };
    const std::vector<EndCase> cases = {
        {"stopCapture",
         [](auto& controller) {
             controller->stopCapture();
             return nullptr;
         }},
        {"controller destroyed while capturing",
         [](auto& controller) {
             controller.reset();
             return nullptr;
         }},
        {"a restart replaces the failed session",
         [this](auto& controller) {
             // 80 ms is the first restart delay (see DelayTable), so the restart fires within this
             // advance.
             simService().stopStreamWithError(windowID, streamFailure());
             runtime->advanceBy(80ms);
             return controller;
         }},
        {"a new controller stops the stale one holding the window",
         [this](auto&) {
             // The window is unpinned, so the fresh controller takes it over from the one still
             // holding it.
             auto fresh = makeController();
             start(*fresh);
             return fresh;
         }},
    };
    // With a 50 ms stop delay, the old session's stop reports after its successor has started.
    simService().setStopDelay(50ms);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per case keeps each case's stream records apart from earlier ones.
        windowID = desktop->openWindow(editor, "Notes", kFrame);
        auto controller = makeController();
        start(*controller);
        ASSERT_TRUE(controller->isCapturing().get());

        // Passed by reference so the destruction case can reset the test's own pointer, which
        // drops the controller.
        const auto successor = c.end(controller);
        runtime->advanceBy(1s);

        const auto records = simService().streamRecords(windowID);
        // The ended session is always the first record; a successor adds the second.
        ASSERT_EQ(records.size(), successor ? 2u : 1u);
        const sim::SimStreamRecord& ended = records.front();
        EXPECT_EQ(ended.stopRequests, 1) << ended;
        EXPECT_EQ(ended.outputsAdded, 1) << ended;
        EXPECT_EQ(ended.outputsRemoved, 1) << ended;
        // Released but not while running: the stream was stopped before it was let go.
        EXPECT_TRUE(ended.released && !ended.releasedWhileRunning) << ended;
        EXPECT_EQ(simService().runningStreamCount(windowID), successor ? 1 : 0);
        if (successor) {
            EXPECT_TRUE(successor->isCapturing().get());
            EXPECT_FALSE(successor->hasError().get());
            EXPECT_EQ(registry->registeredController(windowID), successor);
        } else {
            EXPECT_EQ(registry->registeredController(windowID), nullptr);
        }
    }
}

// A frame already on its way when the session stops is not shown, and does not become the
// window's picture (an unpinned window would get its thumbnail back).
TEST_F(WindowStreamControllerTest, AFrameOfAStoppedSessionReachesNeitherTheLayerNorTheSnapshots) {
    auto controller = makeController();
    start(*controller);
    // The frame is queued but not yet handled when stopCapture runs, because the runtime has not
    // run in between.
    simService().deliverFrame(windowID);
    controller->stopCapture();
    runtime->advanceBy(1s);

    EXPECT_EQ(layerOf(0).enqueuedCount(), 0);
    EXPECT_EQ(firstFrames, 0);
    EXPECT_TRUE(pinnedWindows->snapshots.empty());
    ASSERT_EQ(simService().streamRecords(windowID).size(), 1u);
    EXPECT_EQ(simService().streamRecords(windowID)[0].outputsRemoved, 1);
}

// A session that is stopping lives until its stop completes and may still report. The system
// ends its stream just as the overlay stops and starts capture again: that failure belongs to
// the old session and must neither mark the new one failed nor restart (and so stop) it.
TEST_F(WindowStreamControllerTest, AFailureReportedByAStoppedSessionLeavesItsSuccessorAlone) {
    auto controller = makeController();
    start(*controller);
    // Set after start, so only stops are delayed.
    simService().setStopDelay(50ms);
    // Failure, stop and restart all happen before the runtime runs, so the failure is handled only
    // after the new session exists.
    simService().stopStreamWithError(windowID, streamFailure());
    controller->stopCapture();
    start(*controller);
    runtime->advanceBy(10s);

    EXPECT_TRUE(controller->isCapturing().get());
    EXPECT_FALSE(controller->hasError().get());
    // Two starts: the first and the explicit second; no backoff restart followed the old failure.
    EXPECT_EQ(service->starts().size(), 2u);
    EXPECT_EQ(simService().runningStreamCount(windowID), 1);
}

// ---- One controller per window ----

TEST_F(WindowStreamControllerTest, ASecondControllerReplacesAStaleOneForAnUnpinnedWindow) {
    auto stale = makeController();
    start(*stale);
    auto fresh = makeController();
    start(*fresh);

    EXPECT_FALSE(stale->isCapturing().get());
    EXPECT_FALSE(stale->isActive());
    EXPECT_TRUE(fresh->isCapturing().get());
    EXPECT_FALSE(fresh->hasError().get());
    EXPECT_EQ(registry->registeredController(windowID), fresh);
    EXPECT_EQ(simService().runningStreamCount(windowID), 1);
}

TEST_F(WindowStreamControllerTest, ASecondControllerForAPinnedWindowEndsInError) {
    // Pinned before the owner starts, so the second controller may not take the window over.
    pinnedWindows->pinned.insert(windowID);
    auto owner = makeController();
    start(*owner);
    auto second = makeController();
    start(*second);

    EXPECT_TRUE(second->hasError().get());
    EXPECT_FALSE(second->isActive());
    EXPECT_TRUE(owner->isCapturing().get());
    EXPECT_EQ(registry->registeredController(windowID), owner);
    EXPECT_EQ(simService().runningStreamCount(windowID), 1);
}

TEST_F(WindowStreamControllerTest, ADestroyedControllerFreesItsWindow) {
    auto first = makeController();
    start(*first);
    // Dropping the only reference destroys the controller; running until idle finishes its queued
    // stop.
    first.reset();
    runtime->runUntilIdle();
    EXPECT_EQ(simService().activeStreamCount(windowID), 0);

    // Pinning now would make the second controller fail if the destroyed one still held the
    // window.
    pinnedWindows->pinned.insert(windowID);
    auto second = makeController();
    start(*second);
    EXPECT_TRUE(second->isCapturing().get());
    EXPECT_FALSE(second->hasError().get());
}

TEST_F(WindowStreamControllerTest, StartingAnotherWindowReleasesThePreviousOne) {
    const WindowID other = desktop->openWindow(editor, "Other", Rect{50, 50, 400, 300});
    auto controller = makeController();
    start(*controller);
    controller->stopCapture();
    // Scale 1.0 here, with the other window's 400 × 300 size.
    controller->startCapture(window(other), kDisplay, 400, 300, 1.0);
    runtime->runUntilIdle();

    EXPECT_EQ(registry->registeredController(windowID), nullptr);
    EXPECT_EQ(registry->registeredController(other), controller);
}

// ---- Restarts ----

TEST_F(WindowStreamControllerTest, FailuresRestartWithDoublingDelaysUpToFiveSeconds) {
    auto controller = makeController();
    start(*controller);
    // Every restart fails to start until the eighth.
    const std::vector<Duration> expected = {80ms,   160ms,  320ms,  640ms,
                                            1280ms, 2560ms, 5000ms, 5000ms};
    simService().stopStreamWithError(windowID, streamFailure());
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
        // Arming a failure before each advance makes that restart fail, so the next delay is used;
        // the eighth attempt runs with nothing armed and succeeds.
        simService().failNextStart(streamFailure());
        runtime->advanceBy(expected[i]);
    }
    runtime->advanceBy(expected.back());
    runtime->runUntilIdle();

    const auto starts = service->starts();
    // One more start than delays, counting the first start.
    ASSERT_EQ(starts.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(starts[i + 1] - starts[i], expected[i]) << "attempt " << i + 1;
    }
    EXPECT_TRUE(controller->isCapturing().get());
    EXPECT_FALSE(controller->hasError().get());
    // The counter returns to zero once a restart succeeds.
    EXPECT_EQ(controller->restartAttempts(), 0);

    // After a success the next failure starts again from the shortest delay.
    simService().stopStreamWithError(windowID, streamFailure());
    // After that success the next restart comes again after 80 ms rather than 5000 ms.
    runtime->advanceBy(80ms);
    runtime->runUntilIdle();
    const auto after = service->starts();
    ASSERT_EQ(after.size(), starts.size() + 1);
    EXPECT_TRUE(controller->isCapturing().get());
}

TEST_F(WindowStreamControllerTest, NoRestartOnceTheWindowLeftTheCapturableContent) {
    auto controller = makeController();
    start(*controller);
    // The first refresh gives the provider content that includes the window; minimizing and
    // refreshing again leaves it out.
    refreshContent();
    ASSERT_TRUE(provider->currentContent().has_value());
    desktop->minimize(windowID);
    refreshContent();

    simService().stopStreamWithError(windowID, streamFailure());
    runtime->advanceBy(10s);

    EXPECT_EQ(service->starts().size(), 1u);
    EXPECT_FALSE(controller->isCapturing().get());
    EXPECT_EQ(registry->registeredController(windowID), nullptr);
}

TEST_F(WindowStreamControllerTest, NoRestartForAWindowThatWasNotOnScreen) {
    auto controller = makeController();
    // The off-screen flag alone is enough to rule out a restart after the failure.
    controller->startCapture(window(windowID, /*onScreen=*/false), kDisplay, 800, 600, 1.0);
    runtime->runUntilIdle();
    simService().stopStreamWithError(windowID, streamFailure());
    runtime->advanceBy(10s);

    EXPECT_EQ(service->starts().size(), 1u);
    EXPECT_FALSE(controller->isActive());
}

TEST_F(WindowStreamControllerTest, AStopDuringTheDelayCancelsTheRestart) {
    auto controller = makeController();
    start(*controller);
    simService().stopStreamWithError(windowID, streamFailure());
    // 40 ms is half the first 80 ms delay, so the restart is still pending when the stop comes.
    runtime->advanceBy(40ms);
    controller->stopCapture();
    // Started again before the old delay ran out: the stale restart must not disturb it.
    start(*controller);
    runtime->advanceBy(10s);

    EXPECT_EQ(service->starts().size(), 2u);
    EXPECT_TRUE(controller->isCapturing().get());
}

TEST_F(WindowStreamControllerTest, ARestartPendingForAControllerThatIsGoneDoesNothing) {
    auto controller = makeController();
    start(*controller);
    simService().stopStreamWithError(windowID, streamFailure());
    // Handles the failure and schedules the restart without advancing time, so the restart is
    // still pending when the controller goes.
    runtime->runUntilIdle();
    controller.reset();
    runtime->advanceBy(10s);

    EXPECT_EQ(service->starts().size(), 1u);
    EXPECT_EQ(simService().activeStreamCount(windowID), 0);
}

TEST_F(WindowStreamControllerTest, ARestartLimitStopsRestartingButKeepsTheError) {
    auto controller = makeController();
    // With a limit of 2, the first start plus two failed restarts give three starts, and then
    // restarting stops.
    controller->setMaxRestartAttempts(2);
    start(*controller);
    simService().stopStreamWithError(windowID, streamFailure());
    simService().failNextStart(streamFailure());
    runtime->advanceBy(80ms);
    simService().failNextStart(streamFailure());
    // The second delay; the later 10 s advance shows no third restart is tried.
    runtime->advanceBy(160ms);
    runtime->advanceBy(10s);

    EXPECT_EQ(service->starts().size(), 3u);
    EXPECT_TRUE(controller->hasError().get());
    EXPECT_FALSE(controller->isCapturing().get());
}

TEST(WindowStreamControllerDelayTest, DelayTable) {
    // Attempts 0 and 1 both give 80 ms; from there each step doubles, so 6 gives 2560 ms, and 7
    // would give 5120 ms but is capped at 5000 ms, as is 50.
    const std::vector<std::pair<int, Duration>> cases = {{0, 80ms},   {1, 80ms},   {2, 160ms},
                                                         {6, 2560ms}, {7, 5000ms}, {50, 5000ms}};
    for (const auto& [attempt, delay] : cases) {
        EXPECT_EQ(WindowStreamController::restartDelay(attempt), delay) << attempt;
    }
}

}  // namespace
}  // namespace tovalo
