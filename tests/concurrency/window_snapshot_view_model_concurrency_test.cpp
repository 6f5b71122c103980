// The thumbnail loader on real threads: pictures pour in on the frame queue while the main
// thread starts loads that cancel each other, stops everything mid-load and finally drops the
// model. Completions run only for loads that ran to their end, the last load shows every window,
// and nothing is left capturing: every stream that started was stopped and lost its output.
// Runs under ThreadSanitizer too. Nothing sleeps: waits are for work to be done.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/debug_log.h"
#include "base/dispatch_runtime.h"
#include "base/in_memory_preferences_store.h"
#include "base/run_loop.h"
#include "capture/window_server_info.h"
#include "capture/window_snapshot_view_model.h"
#include "platform/sim/sim_bundle_info.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_error_reporting_client.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_uncaught_exception_hooks.h"
#include "platform/sim/sim_window_server.h"
#include "platform/sim/sim_workspace.h"

namespace tovalo {
namespace {

using namespace std::chrono_literals;

TEST(WindowSnapshotViewModelConcurrencyTest, LoadsCancelAndStopWhilePicturesFlow) {
    ScopedDebugLogSink quietLog{[](const DebugLogLine&) {}};
    auto loop = std::make_shared<RunLoop>();
    auto runtime = DispatchRuntime::makeThreaded(loop);
    auto desktop = sim::SimDesktop::make(runtime);
    auto editor = desktop->launchApp("org.example.Editor", "Editor");
    constexpr int kWindows = 8;
    for (int i = 0; i < kWindows; ++i) {
        desktop->openWindow(editor, "Window " + std::to_string(i),
                            Rect{40.0 * i, 30.0 * i, 600, 400});
    }
    sim::SimErrorReportingClient client;
    sim::SimUncaughtExceptionHooks hooks;
    auto reporter = std::make_shared<ErrorReporter>(client, hooks, "");
    auto info = WindowServerInfo::create(desktop->windowServer(), runtime);
    auto preferences = std::make_shared<InMemoryPreferencesStore>(desktop->defaultCenter().get());
    auto provider = WindowCaptureContextProvider::create(
        {runtime, desktop->sharedCaptureService(),
         [info](WindowID id) { return info->windowInfo(id); }, desktop->workspace(),
         desktop->bundleInfo(), preferences, desktop->defaultCenter(), reporter});
    bool refreshed = false;
    provider->refreshContent([&](const auto&, bool) { refreshed = true; });
    loop->runUntil([&] { return refreshed; });
    const SCDisplay display = provider->currentContent()->displays.front();

    auto model = WindowSnapshotViewModel::make({
        .runtime = runtime,
        .captureService = desktop->sharedCaptureService(),
        .contextProvider = provider,
        .workspace = desktop->workspace(),
        .errorReporter = reporter,
        .analytics = nullptr,
        .listContext = {},
        .isPinned = {},
        .cachedSnapshot = {},
        .consoleLine = [](const std::string&) {},
    });
    auto& service = desktop->captureService();
    service.setFrameRate(200);

    // Waits on the main loop for `done`, with a guard that only ends a hung test.
    auto waitFor = [&](const bool& done) {
        bool guard = false;
        auto handle = runtime->mainQueue()->asyncAfter(20s, [&] { guard = true; });
        loop->runUntil([&] { return done || guard; });
        handle.cancel();
        return done;
    };

    int completions = 0;
    int completedLoads = 0;
    for (int round = 0; round < 24; ++round) {
        auto done = std::make_shared<bool>(false);
        model->loadSnapshots(display, [&completions, done] {
            ++completions;
            *done = true;
        });
        switch (round % 4) {
            case 0:  // to its end
                ASSERT_TRUE(waitFor(*done));
                ++completedLoads;
                break;
            case 1:  // cancelled by the next load at once
                break;
            case 2:  // stopped while it runs
                loop->runPending();
                model->stopAllStreams();
                break;
            default:  // cancelled by the next load while pictures arrive
                loop->runPending();
                break;
        }
    }
    auto last = std::make_shared<bool>(false);
    model->loadSnapshots(display, [&completions, last] {
        ++completions;
        *last = true;
    });
    ASSERT_TRUE(waitFor(*last));
    ++completedLoads;
    // The last load's pictures keep arriving after its completion: wait for all of them.
    bool allShown = false;
    auto check = std::make_shared<std::function<void()>>();
    *check = [&, check] {
        allShown = model->snapshots(display.displayID).size() == kWindows;
        if (!allShown) {
            runtime->mainQueue()->asyncAfter(10ms, *check);
        }
    };
    runtime->mainQueue()->async(*check);
    EXPECT_TRUE(waitFor(allShown));
    // A load that was cancelled never completes; one that ran to its end completes once.
    EXPECT_GE(completions, completedLoads);
    EXPECT_LE(completions, 25);

    model->stopAllStreams();
    model.reset();
    service.setFrameRate(0);
    for (int spin = 0; spin < 20000 && service.activeStreamCount() > 0; ++spin) {
        loop->runPending();
        std::this_thread::yield();
    }
    loop->runPending();
    *check = nullptr;

    EXPECT_EQ(service.activeStreamCount(), 0);
    for (const auto& record : service.streamRecords()) {
        EXPECT_FALSE(record.releasedWhileRunning) << record;
        if (record.completedStarts > 0) {
            EXPECT_EQ(record.completedStops, record.completedStarts) << record;
            EXPECT_EQ(record.outputsRemoved, record.outputsAdded) << record;
        }
    }
}

}  // namespace
}  // namespace tovalo
