/*
 * Tests the thumbnail size rule, then WindowSnapshotViewModel on a simulated desktop whose manual
 * dispatch runtime moves its clock only when a test advances or runs it. The fixture wires a
 * window capture context provider to the simulated capture service, window server info, workspace,
 * bundle info and in-memory preferences. It adds an error reporter and an analytics tracker backed
 * by recording clients, and a model whose pin and cached-snapshot callbacks read fixture fields.
 * Each test loads snapshots for a display and drives frames, start delays and failures through the
 * simulated service. It then checks published snapshots, per-stream records of starts, stops and
 * outputs, console lines, error reports and analytics events.
 */
#include "capture/window_snapshot_view_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "capture/thumbnail_size.h"
#include "capture/window_server_info.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_bundle_info.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_error_reporting_client.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_stream.h"
#include "platform/sim/sim_uncaught_exception_hooks.h"
#include "platform/sim/sim_video_frame.h"
#include "platform/sim/sim_window_server.h"
#include "platform/sim/sim_workspace.h"
#include "telemetry/analytics_event.h"

namespace tovalo {

namespace {

using namespace std::chrono_literals;

// ---- The thumbnail size rule ----

struct SizeCase {
    double width;
    double height;
    ThumbnailSize expected;
};

// The longer side is scaled down to at most 320 and never up, then rounded to nearest with ties to
// even, with a floor of 1. For example, 1600 × 900 scales by 0.2 to 320 × 180. 1000 × 1 gives 320
// × 0.32, which rises to 1. A non-positive or NaN side becomes 1 without changing the other side.
TEST(ThumbnailSizeTest, TheLongerSideIsAtMost320AndNothingIsEnlarged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<SizeCase> cases = {
        {1600, 900, {320, 180}},
        {900, 1600, {180, 320}},
        {200, 100, {200, 100}},
        {320, 320, {320, 320}},
        {1000, 1, {320, 1}},
        {1, 1000, {1, 320}},
        // 640 × 481 halves to 320 × 240.5: ties go to the even neighbour.
        {640, 481, {320, 240}},
        {640, 483, {320, 242}},
        {0, 0, {1, 1}},
        {-50, 100, {1, 100}},
        {nan, 100, {1, 100}},
        {5000, 0.2, {320, 1}},
    };
    for (const auto& c : cases) {
        // ThumbnailSize is compared whole, so both width and height must match.
        EXPECT_EQ(ThumbnailSize::forWindow(c.width, c.height), c.expected)
            << c.width << " x " << c.height;
    }
}

// ---- The loader on a simulated desktop ----

class WindowSnapshotViewModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reporter->start();
        tracker->configure();
        editor = desktop->launchApp("org.example.Editor", "Editor");
        notes = desktop->openWindow(editor, "Notes", Rect{100, 100, 1600, 900});
        todo = desktop->openWindow(editor, "Todo", Rect{200, 200, 200, 100});
        refreshContent();
    }

    // The model is destroyed first so its teardown runs against live fixture members. Then 5 s of
    // clock lets any timers the tests left pending fire before the members go.
    void TearDown() override {
        model.reset();
        runtime->advanceBy(5s);
    }

    // listContext is empty, so nothing is excluded. isPinned and cachedSnapshot read pinned and
    // cachedSnapshots when called, so tests may fill those after the model exists but before
    // loading. consoleLine collects every printed line.
    std::shared_ptr<WindowSnapshotViewModel> makeModel() {
        return WindowSnapshotViewModel::make({
            .runtime = runtime,
            .captureService = desktop->sharedCaptureService(),
            .contextProvider = provider,
            .workspace = desktop->workspace(),
            .errorReporter = reporter,
            .analytics = tracker,
            .listContext = {},
            .isPinned = [this](WindowID id) { return pinned.contains(id); },
            .cachedSnapshot = [this](WindowID id) -> std::optional<WindowSnapshotDetails> {
                auto it = cachedSnapshots.find(id);
                // Returns a copy of the cached details, or nullopt when the window has none.
                return it != cachedSnapshots.end() ? std::optional(it->second) : std::nullopt;
            },
            .consoleLine = [this](const std::string& line) { console.push_back(line); },
        });
    }

    void refreshContent() {
        // The completion is ignored. Running until idle lets the refresh finish, so currentContent
        // is filled before tests read it.
        provider->refreshContent([](const auto&, bool) {});
        runtime->runUntilIdle();
    }

    // Requires cached content with at least one display; it dereferences both without checking.
    SCDisplay display() const {
        auto content = provider->currentContent();
        return content->displays.front();
    }

    // Starts a load and runs it until it waits for work that time must bring.
    void load(const SCDisplay& target) {
        // completions counts completion calls, so tests can assert the completion ran exactly
        // once.
        model->loadSnapshots(target, [this] { ++completions; });
        runtime->runUntilIdle();
    }

    std::vector<std::string> titlesShown(DisplayID displayID) const {
        std::vector<std::string> titles;
        // Order is the model's published order for that display.
        for (const auto& snapshot : model->snapshots(displayID)) {
            titles.push_back(snapshot.title);
        }
        return titles;
    }

    bool consoleHas(const std::string& line) const {
        return std::find(console.begin(), console.end(), line) != console.end();
    }

    std::vector<std::string> reportOperations() const {
        std::vector<std::string> operations;
        // One entry per report in report order, holding "" when the operation extra is missing or
        // not a string.
        for (const auto& report : errorClient.reports()) {
            const ValueMap extras = report.scope.extras();
            auto it = extras.find("operation");
            operations.push_back(it != extras.end() ? it->second.asString().value_or("") : "");
        }
        return operations;
    }

    // The report's extra as text, e.g. "12" or "\"name\"".
    std::string reportExtra(std::size_t index, const std::string& key) const {
        const ValueMap extras = errorClient.reports().at(index).scope.extras();
        auto it = extras.find(key);
        return it != extras.end() ? it->second.debugDescription() : "<none>";
    }

    std::vector<sim::TrackedEvent> loadEvents() const {
        std::vector<sim::TrackedEvent> events;
        for (const auto& event : analyticsClient.events()) {
            // Other analytics events are skipped, so counts cover only thumbnail loads.
            if (event.name == AnalyticsEvent::windowSnapshotThumbnailLoad) {
                events.push_back(event);
            }
        }
        return events;
    }

    sim::SimCaptureService& service() { return desktop->captureService(); }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<sim::SimDesktop> desktop = sim::SimDesktop::make(runtime);
    std::shared_ptr<WindowServerInfo> windowServerInfo =
        WindowServerInfo::create(desktop->windowServer(), runtime);
    sim::SimErrorReportingClient errorClient;
    sim::SimUncaughtExceptionHooks hooks;
    std::shared_ptr<ErrorReporter> reporter = std::make_shared<ErrorReporter>(
        errorClient, hooks, "https://0123456789abcdef0123456789abcdef@host/42");
    sim::SimAnalyticsClient analyticsClient;
    std::shared_ptr<AnalyticsTracker> tracker =
        std::make_shared<AnalyticsTracker>(analyticsClient, "0123456789abcdef0123456789abcdef");
    std::shared_ptr<InMemoryPreferencesStore> preferences =
        std::make_shared<InMemoryPreferencesStore>(desktop->defaultCenter().get());
    // The window-info lookup captures windowServerInfo by shared pointer, so the lookup keeps it
    // alive.
    std::shared_ptr<WindowCaptureContextProvider> provider = WindowCaptureContextProvider::create(
        {runtime, desktop->sharedCaptureService(),
         [info = windowServerInfo](WindowID id) { return info->windowInfo(id); },
         desktop->workspace(), desktop->bundleInfo(), preferences, desktop->defaultCenter(),
         reporter});
    std::set<WindowID> pinned;
    std::map<WindowID, WindowSnapshotDetails> cachedSnapshots;
    std::vector<std::string> console;
    int completions = 0;
    std::shared_ptr<sim::SimRunningApplication> editor;
    WindowID notes = 0;
    WindowID todo = 0;
    // Declared last: member initializers run in order, so everything makeModel reads, including
    // the fields its lambdas reach through this, already exists.
    std::shared_ptr<WindowSnapshotViewModel> model = makeModel();
};

// At 10 frames a second, both streams deliver a first picture during the load. Each snapshot keeps
// its owner's name and identifier, and its image is scaled to the thumbnail size. Each window gets
// exactly one stream, later stopped and detached, and exactly one analytics event and no error
// report are expected.
TEST_F(WindowSnapshotViewModelTest, EachWindowGetsAThumbnailStreamAndItsFirstPictureIsPublished) {
    service().setFrameRate(10);
    load(display());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(model->isLoading());
    // Gives the post-picture stop time, 150 ms as the next test shows, room to pass for both
    // streams.
    runtime->advanceBy(200ms);

    const auto shown = model->snapshots(display().displayID);
    ASSERT_EQ(shown.size(), 2u);
    std::map<WindowID, WindowSnapshotDetails> byWindow;
    for (const auto& snapshot : shown) {
        byWindow.emplace(snapshot.windowID, snapshot);
    }
    const auto& big = byWindow.at(notes);
    EXPECT_EQ(big.id, notes);
    EXPECT_EQ(big.title, "Notes");
    EXPECT_EQ(big.appName, "Editor");
    EXPECT_EQ(big.bundleIdentifier, "org.example.Editor");
    ASSERT_NE(big.image, nullptr);
    // Shrunk to the thumbnail size, not the window's 1600 × 900 points at scale 2.
    EXPECT_EQ(big.image->width(), 320u);
    EXPECT_EQ(big.image->height(), 180u);
    EXPECT_EQ(byWindow.at(todo).image->width(), 200u);

    for (WindowID window : {notes, todo}) {
        const auto records = service().streamRecords(window);
        ASSERT_EQ(records.size(), 1u);
        // Stopped after its picture and detached: nothing left capturing.
        EXPECT_EQ(records.front(), sim::SimStreamRecord::stoppedAndDetached(window));
    }
    EXPECT_EQ(service().activeStreamCount(), 0);
    EXPECT_EQ(model->activeStreamCount(), 0u);

    const std::string displayID = std::to_string(display().displayID);
    EXPECT_TRUE(consoleHas("[ThumbnailLoad] display=" + displayID + " candidate_windows=2"));
    EXPECT_TRUE(consoleHas("[ThumbnailLoad] stream_started window_id=" + std::to_string(notes) +
                           " size=320x180"));
    EXPECT_TRUE(
        consoleHas("[ThumbnailLoad] first_frame_received window_id=" + std::to_string(notes)));
    EXPECT_TRUE(consoleHas("[ThumbnailLoad] display=" + displayID + " snapshots=2"));

    const auto events = loadEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().properties.at("display_id"), Value(display().displayID));
    EXPECT_EQ(events.front().properties.at("snapshot_count"), Value(2));
    EXPECT_TRUE(errorClient.reports().empty());
}

// No frame rate is set, so nothing arrives until deliverFrame. The picture is published at once,
// the stream still runs at 149 ms, and it is gone at 150 ms.
TEST_F(WindowSnapshotViewModelTest, TheStreamStopsAFifteenthOfASecondAfterItsFirstPicture) {
    load(display());  // No frames: the load gives up waiting after one second.
    ASSERT_EQ(completions, 1);
    ASSERT_EQ(service().runningStreamCount(notes), 1);

    service().deliverFrame(notes);
    runtime->runUntilIdle();
    EXPECT_EQ(titlesShown(display().displayID), std::vector<std::string>{"Notes"});

    runtime->advanceBy(149ms);
    EXPECT_EQ(service().runningStreamCount(notes), 1);
    runtime->advanceBy(1ms);
    EXPECT_EQ(service().runningStreamCount(notes), 0);
    EXPECT_EQ(service().streamRecords(notes).back(),
              sim::SimStreamRecord::stoppedAndDetached(notes));
    // The other window has no picture yet and keeps its stream.
    EXPECT_EQ(service().runningStreamCount(todo), 1);
}

// A stream with no picture is stopped at start + 3 s, measured from when the load began, not when
// it ended. The timeout prints a console line but files no error report, and the load still logs
// its event with 0 snapshots.
TEST_F(WindowSnapshotViewModelTest, AStreamWithoutAPictureIsStoppedAfterThreeSecondsUnreported) {
    const TimePoint start = runtime->now();
    load(display());
    // Seven looks 150 ms apart: the last one finds the second passed.
    EXPECT_EQ(runtime->now() - start, 1050ms);
    EXPECT_TRUE(model->snapshots(display().displayID).empty());
    EXPECT_EQ(loadEvents().front().properties.at("snapshot_count"), Value(0));

    runtime->advanceTo(start + 3s - 1ms);
    EXPECT_EQ(service().runningStreamCount(), 2);
    runtime->advanceTo(start + 3s);
    EXPECT_EQ(service().runningStreamCount(), 0);
    EXPECT_TRUE(
        consoleHas("[ThumbnailLoad] first_frame_timeout window_id=" + std::to_string(notes)));
    EXPECT_EQ(service().streamRecords(notes).back(),
              sim::SimStreamRecord::stoppedAndDetached(notes));
    EXPECT_TRUE(errorClient.reports().empty());
}

TEST_F(WindowSnapshotViewModelTest, AFailedStopIsReportedUnderItsOccasion) {
    load(display());
    // Only the next stop fails, so just one of the two timeout stops is reported.
    service().failNextStop(Error{kSCStreamErrorDomain, -3802, "stop failed"});
    // From the 1050 ms the load took, this crosses the 3 s timeout.
    runtime->advanceBy(2s);  // Both streams time out; the first stop fails.

    EXPECT_EQ(reportOperations(), std::vector<std::string>{"Timeout stop stream error"});
    EXPECT_NE(reportExtra(0, "stream_id"), "<none>");
    EXPECT_EQ(reportExtra(0, "source_file"), "\"window_snapshot_view_model\"");
}

// One of the two starts is refused. The report carries the display, the window and the requested
// thumbnail size, and a console line prints the error's domain, code and description. The refused
// stream's output is added and removed with no completed start, and the load still completes once.
TEST_F(WindowSnapshotViewModelTest, AStartFailureIsPrintedReportedAndTheStreamLetGo) {
    service().failNextStart(Error{kSCStreamErrorDomain, -3801, "declined"});
    load(display());

    EXPECT_EQ(reportOperations(),
              std::vector<std::string>{"WindowSnapshotViewModel.loadSnapshots.startCapture"});
    EXPECT_EQ(reportExtra(0, "display_id"), std::to_string(display().displayID));
    // Which window's start is refused is not fixed, so the test reads the window back from the
    // report and picks the matching size.
    const WindowID failed = reportExtra(0, "window_id") == std::to_string(notes) ? notes : todo;
    const auto size = failed == notes ? ThumbnailSize{320, 180} : ThumbnailSize{200, 100};
    EXPECT_EQ(reportExtra(0, "width"), std::to_string(size.width));
    EXPECT_EQ(reportExtra(0, "height"), std::to_string(size.height));
    EXPECT_TRUE(
        consoleHas("[ThumbnailLoad] stream_start_failed window_id=" + std::to_string(failed) +
                   " domain=" + kSCStreamErrorDomain + " code=-3801 desc=declined"));
    const auto record = service().streamRecords(failed).back();
    EXPECT_EQ(record.completedStarts, 0);
    EXPECT_EQ(record.outputsAdded, 1);
    EXPECT_EQ(record.outputsRemoved, 1);
    EXPECT_EQ(completions, 1);
}

TEST_F(WindowSnapshotViewModelTest, AStreamTheSystemStopsIsReportedAndDetached) {
    load(display());
    service().stopStreamWithError(notes, Error{kSCStreamErrorDomain, -3815, "window gone"});
    runtime->runUntilIdle();

    EXPECT_EQ(reportOperations(),
              std::vector<std::string>{"WindowSnapshotViewModel.didStopWithError"});
    EXPECT_TRUE(consoleHas("[ThumbnailLoad] stream_stopped_error domain=" +
                           std::string(kSCStreamErrorDomain) + " code=-3815 desc=window gone"));
    EXPECT_EQ(service().streamRecords(notes).back().outputsRemoved, 1);
    EXPECT_EQ(model->activeStreamCount(), 1u);
}

// With 100 ms start delays, the second load arrives at 50 ms, while the first still waits. Only
// the second load's completion runs and only it logs an event. Every stream from either load ends
// with outputs and stops balanced.
TEST_F(WindowSnapshotViewModelTest, ASecondLoadCancelsTheFirstAndOnlyItsCompletionRuns) {
    service().setStartDelay(100ms);
    int first = 0;
    int second = 0;
    const SCDisplay target = display();
    model->loadSnapshots(target, [&] { ++first; });
    // Arrives while the first load waits for its first stream to start.
    runtime->mainQueue()->asyncAfter(50ms, [&] {
        model->loadSnapshots(target, [&] { ++second; });
        // Frames start only now, so any pictures come from streams the second load opened.
        service().setFrameRate(10);
    });
    runtime->advanceBy(2s);

    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Whatever the first load opened was stopped and detached; the second load's streams too.
    for (const auto& record : service().streamRecords()) {
        EXPECT_EQ(record.outputsRemoved, record.outputsAdded) << record;
        EXPECT_EQ(record.completedStops, record.completedStarts) << record;
    }
    EXPECT_EQ(model->snapshots(display().displayID).size(), 2u);
    EXPECT_EQ(loadEvents().size(), 1u);
}

// A second load reopens streams on the same windows. Two running streams after the first load's
// stop time, plus a picture published from a fresh frame, show that stop left the newer streams
// alone.
TEST_F(WindowSnapshotViewModelTest, AFinishedLoadsLateStopDoesNotCutANewerLoadShort) {
    load(display());  // Ends after 1 s; its streams are to stop 3 s later.
    runtime->advanceBy(2500ms);
    load(display());  // Ends 1 s later, at 4.5 s from the start.
    runtime->advanceBy(400ms);
    // At 4 s the first load's stop would have ended the second load's streams.
    EXPECT_EQ(service().runningStreamCount(), 2);
    service().deliverFrame(notes);
    runtime->runUntilIdle();
    EXPECT_EQ(titlesShown(display().displayID), std::vector<std::string>{"Notes"});
}

TEST_F(WindowSnapshotViewModelTest, APinnedWindowsCachedPictureIsUsedWithoutAStream) {
    pinned = {notes, todo};
    auto picture = std::make_shared<const sim::SimVideoFrame>(notes, 7, 64, 36, runtime->now());
    cachedSnapshots[notes] = WindowSnapshotDetails{.id = notes,
                                                   .windowID = notes,
                                                   .title = "Notes",
                                                   .appName = "Editor",
                                                   .appIcon = nullptr,
                                                   .image = picture,
                                                   .bundleIdentifier = std::nullopt};
    service().setFrameRate(10);
    load(display());  // Ends at once: the cached picture is there.
    runtime->advanceBy(200ms);

    EXPECT_TRUE(service().streamRecords(notes).empty());
    // A pinned window without a cached picture is captured like any other.
    EXPECT_EQ(service().streamRecords(todo).size(), 1u);
    std::map<WindowID, VideoFrameRef> images;
    for (const auto& snapshot : model->snapshots(display().displayID)) {
        images[snapshot.windowID] = snapshot.image;
    }
    // Compared by pointer, so the published image is the cached frame itself.
    EXPECT_EQ(images.at(notes), picture);
    EXPECT_NE(images.at(todo), nullptr);
}

TEST_F(WindowSnapshotViewModelTest, AWindowAcrossTwoDisplaysIsListedUnderBoth) {
    desktop->addDisplay(Rect{1440, 0, 1920, 1080});
    desktop->closeWindow(todo);
    desktop->moveWindow(notes, 1000, 0);  // 1100..2700: on both displays.
    refreshContent();
    const auto content = provider->currentContent();
    ASSERT_EQ(content->displays.size(), 2u);
    service().setFrameRate(10);
    // Listed under the display it mostly lies on, pictured under both.
    load(content->displays[1]);

    for (const auto& screen : content->displays) {
        EXPECT_EQ(titlesShown(screen.displayID), std::vector<std::string>{"Notes"})
            << screen.displayID;
    }
}

// After invalidateCache there is no content, so no stream opens. The load waits the same 1050 ms,
// then publishes an empty list for the target and an event with 0 snapshots.
TEST_F(WindowSnapshotViewModelTest, WithoutCachedContentTheLoadEndsEmptyAfterOneSecond) {
    const SCDisplay target = display();
    provider->invalidateCache();
    const TimePoint start = runtime->now();
    load(target);

    EXPECT_EQ(runtime->now() - start, 1050ms);
    EXPECT_EQ(completions, 1);
    // The key exists with an empty list, which tells a finished empty load apart from a display
    // never loaded.
    EXPECT_TRUE(model->snapshots().get().contains(target.displayID));
    EXPECT_TRUE(model->snapshots(target.displayID).empty());
    EXPECT_EQ(loadEvents().front().properties.at("snapshot_count"), Value(0));
    EXPECT_TRUE(service().streamRecords().empty());
}

// stopAllStreams clears every display's snapshots and removes each stream's output. Stopped
// mid-load, it leaves the load's completion unrun, so completions stays at the first load's 1,
// with nothing active and loading off.
TEST_F(WindowSnapshotViewModelTest, StopAllStreamsCancelsTheLoadStopsEveryStreamAndClears) {
    load(display());
    service().deliverFrame(todo);
    runtime->runUntilIdle();
    ASSERT_EQ(model->snapshots(display().displayID).size(), 1u);

    model->stopAllStreams();
    runtime->runUntilIdle();
    EXPECT_TRUE(model->snapshots().get().empty());
    EXPECT_EQ(service().activeStreamCount(), 0);
    for (const auto& record : service().streamRecords()) {
        EXPECT_EQ(record.outputsRemoved, 1) << record;
    }

    // Stopping mid-load: no completion, nothing left running.
    service().setStartDelay(100ms);
    model->loadSnapshots(display(), [this] { ++completions; });
    runtime->mainQueue()->asyncAfter(50ms, [this] { model->stopAllStreams(); });
    runtime->advanceBy(2s);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(service().activeStreamCount(), 0);
    EXPECT_FALSE(model->isLoading());
}

TEST_F(WindowSnapshotViewModelTest, DestroyingTheModelStopsAndDetachesItsStreams) {
    load(display());
    ASSERT_EQ(service().runningStreamCount(), 2);
    // The checks follow without running the runtime, so the destructor stops and detaches the
    // streams before returning.
    model.reset();
    EXPECT_EQ(service().activeStreamCount(), 0);
    for (const auto& record : service().streamRecords()) {
        EXPECT_EQ(record, sim::SimStreamRecord::stoppedAndDetached(record.windowID));
    }
}

// Matching is by window ID and trimmed title, and window order does not matter. A changed title or
// a dropped window makes it false.
TEST_F(WindowSnapshotViewModelTest, SnapshotsMatchTheListedWindowsByIDAndTrimmedTitle) {
    service().setFrameRate(10);
    load(display());
    // Dereferenced into a copy, so the edits below do not touch the provider's content.
    auto content = *provider->currentContent();

    EXPECT_TRUE(model->snapshotsMatchWindows(content.windows, display(), content.displays));
    std::reverse(content.windows.begin(), content.windows.end());
    EXPECT_TRUE(model->snapshotsMatchWindows(content.windows, display(), content.displays));

    auto padded = content;
    for (auto& window : padded.windows) {
        window.title = "  " + window.title.value_or("") + "\n";
    }
    EXPECT_TRUE(model->snapshotsMatchWindows(padded.windows, display(), padded.displays));

    auto renamed = content;
    renamed.windows.front().title = "Renamed";
    EXPECT_FALSE(model->snapshotsMatchWindows(renamed.windows, display(), renamed.displays));

    auto fewer = content;
    fewer.windows.pop_back();
    EXPECT_FALSE(model->snapshotsMatchWindows(fewer.windows, display(), fewer.displays));
}

}  // namespace
}  // namespace tovalo
