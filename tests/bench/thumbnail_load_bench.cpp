// Thumbnails of 50 real windows on a private Xvfb desktop (openbox, our paint clients), through
// the real X11 capture service and the thumbnail loader on real threads: the time from the load's
// start until every window's card picture is there, this process's CPU time over that span and
// its peak resident memory. Run by hand: ./thumbnail_load_bench
// (needs Xvfb, openbox and tovalo_paint_client next to the benchmark or the tests).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "base/notification_center.h"
#include "base/run_loop.h"
#include "capture/window_capture_context_provider.h"
#include "capture/window_server_info.h"
#include "capture/window_snapshot_view_model.h"
#include "platform/linux/linux_bundle_info.h"
#include "platform/sim/sim_error_reporting_client.h"
#include "platform/sim/sim_uncaught_exception_hooks.h"
#include "platform/x11/x11_capture_service.h"
#include "platform/x11/x11_client_window_reader.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "support/x11/paint_client_process.h"
#include "support/x11/x_session.h"

namespace tovalo {
namespace {

using namespace std::chrono_literals;

// Clients are spread by index: x = 20 × (i mod 25) and y = 10 × i, so client 30 opens at 100, 300.
constexpr unsigned kWindows = 50;

// Process CPU time, user plus system, in seconds; 2 s and 250000 µs of user time add up to 2.25.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes; it is the peak over the
// whole process, not over one iteration.
double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ThumbnailsOfFiftyWindows(benchmark::State& state) {
    std::string skip;
    // On failure start leaves its reason in skip, and the benchmark is marked skipped rather than
    // run without a desktop.
    auto session = testing::XSession::start({}, &skip);
    if (!session) {
        state.SkipWithError(skip.c_str());
        return;
    }
    std::vector<std::unique_ptr<testing::PaintClientProcess>> painters;
    for (unsigned i = 0; i < kWindows; ++i) {
        painters.push_back(std::make_unique<testing::PaintClientProcess>(
            *session,
            std::vector<std::string>{"--size", "800x500", "--position",
                                     std::to_string(20 * (i % 25)) + "," + std::to_string(10 * i),
                                     "--color",
                                     testing::PaintClientProcess::hex(0x102030u + 0x030507u * i),
                                     "--title", "Window " + std::to_string(i)},
            20s));
        // A client without a window means the desktop is incomplete; returning releases the
        // clients already started through their unique_ptrs.
        if (painters.back()->window() == XCB_NONE) {
            state.SkipWithError("a paint client did not start");
            return;
        }
    }

    // The runtime's main queue is served by this loop; the benchmark thread turns it through
    // runUntil while it waits.
    auto loop = std::make_shared<RunLoop>();
    auto runtime = DispatchRuntime::makeThreaded(loop);
    Error error;
    auto connection = x11::Connection::open(session->displayName(), &error);
    auto reader = std::make_shared<x11::ClientWindowReader>(connection);
    auto entries = x11::DesktopEntryIndex::load({});
    auto windowServer = std::make_shared<x11::X11WindowServer>(reader, entries);
    auto workspace = std::make_shared<x11::X11Workspace>(reader, entries);
    // The program's frame path: the overlays composite on the server.
    auto capture = x11::X11CaptureService::create(session->displayName(), runtime, entries, &error,
                                                  x11::FrameDelivery::serverSurfaces);
    if (!capture) {
        state.SkipWithError(error.description.c_str());
        return;
    }
    // Window info for the provider's lookup callback comes from the X window server through this
    // object.
    auto info = WindowServerInfo::create(windowServer, runtime);
    sim::SimErrorReportingClient errorClient;
    sim::SimUncaughtExceptionHooks hooks;
    auto reporter = std::make_shared<ErrorReporter>(errorClient, hooks, "");
    auto defaultCenter = std::make_shared<NotificationCenter>("default");
    auto preferences = std::make_shared<InMemoryPreferencesStore>(defaultCenter.get());
    auto provider = WindowCaptureContextProvider::create(
        {runtime, capture, [info](WindowID id) { return info->windowInfo(id); }, workspace,
         std::make_shared<LinuxBundleInfo>("com.tovalohq.tovalo", "0", "0"), preferences,
         defaultCenter, reporter});
    // The refresh callback fills content and sets refreshed; the loop is turned until it has
    // fired.
    std::optional<FilteredShareableContent> content;
    bool refreshed = false;
    provider->refreshContent([&](const std::optional<FilteredShareableContent>& c, bool) {
        content = c;
        refreshed = true;
    });
    loop->runUntil([&] { return refreshed; });
    if (!content || content->displays.empty()) {
        state.SkipWithError("no shareable content");
        return;
    }
    // Snapshots are loaded and counted for the first display only.
    const SCDisplay display = content->displays.front();

    auto model = WindowSnapshotViewModel::make({
        .runtime = runtime,
        .captureService = capture,
        .contextProvider = provider,
        .workspace = workspace,
        .errorReporter = reporter,
        .analytics = nullptr,
        .listContext = {},
        .isPinned = {},
        .cachedSnapshot = {},
        .consoleLine =
            [](const std::string& line) {
                // Trace lines go to stderr only when BENCH_TRACE is set, each prefixed with the
                // steady clock in seconds to three decimals, so events around the load can be
                // lined up.
                if (std::getenv("BENCH_TRACE")) {
                    std::fprintf(stderr, "%.3f %s\n",
                                 std::chrono::duration<double>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count(),
                                 line.c_str());
                }
            },
    });

    // Kept from the last iteration for the windows_shown counter.
    std::size_t shown = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        bool completed = false;
        bool timedOut = false;
        std::chrono::steady_clock::time_point completedAt;
        // Completion alone does not end the wait: the condition below also needs a snapshot for
        // each of the 50 windows.
        model->loadSnapshots(display, [&] {
            completed = true;
            completedAt = std::chrono::steady_clock::now();
        });
        // Twenty seconds after the start a timer on the main queue ends the wait even if not every
        // picture arrived; the iteration time then holds those seconds.
        auto guard = runtime->mainQueue()->asyncAfter(20s, [&] { timedOut = true; });
        loop->runUntil([&] {
            return timedOut ||
                   (completed && model->snapshots(display.displayID).size() >= kWindows);
        });
        // Cancelled so a guard left from this iteration cannot later set timedOut, a reference to
        // a local that is gone by then.
        guard.cancel();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // With UseManualTime this measured span, not the loop's own wall time, is what the
        // benchmark reports.
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        // Counters are assigned again in every iteration, so the reported values are those of the
        // last one.
        state.counters["cpu_ms"] = (cpuSeconds() - cpuBefore) * 1000.0;
        // When the load's completion ran (every stream started, a first picture there).
        state.counters["load_done_ms"] =
            std::chrono::duration<double, std::milli>(completedAt - start).count();
        shown = model->snapshots(display.displayID).size();

        // Streams are stopped between iterations so each load starts from none; the marker posted
        // after the stop lets the loop run until the main queue has reached it.
        bool stopped = false;
        model->stopAllStreams();
        runtime->mainQueue()->async([&] { stopped = true; });
        loop->runUntil([&] { return stopped; });
    }
    state.counters["windows_shown"] = static_cast<double>(shown);
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
    // Released here, model first, while the runtime, loop and X session they were built on still
    // exist.
    model.reset();
    provider.reset();
    capture.reset();
}

// Five fixed iterations, each starting and stopping fifty captures.
BENCHMARK(BM_ThumbnailsOfFiftyWindows)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovalo
