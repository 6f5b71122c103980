// The window picker's work per pointer move: `updateHighlight` with 200 windows on the simulated
// desktop, with the window list still cached (a burst of moves) and with it expired (one
// window-server query per move). Reports the mean and the 99th percentile per move.
//
//   build/release/tests/bench/picker_bench --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "capture/window_server_info.h"
#include "picker/window_selection_controller.h"
#include "platform/sim/sim_application.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_selection_surfaces.h"
#include "platform/sim/sim_text_metrics.h"
#include "platform/sim/sim_window_server.h"
#include "platform/sim/sim_workspace.h"
#include "platform/translator.h"

namespace tovalo {
namespace {

// Reports every window as unpinned and throws away stored snapshots, so the picker treats all 200
// windows the same way.
class NothingPinned final : public PinnedWindowDirectory {
  public:
    bool isPinned(WindowID) const override { return false; }
    void storeCachedSnapshot(WindowID, WindowSnapshotDetails) override {}
};

// Builds the simulated desktop and a running picker once per benchmark. The members are declared
// so that runtime is initialised before desktop, which is made from it. All of them are ready
// before the constructor body runs.
struct PickerDesk {
    static constexpr int kWindows = 200;

    PickerDesk() {
        // A single 1440 by 900 display.
        content.displays.push_back(
            SCDisplay{desktop->primaryDisplayID(), Rect{0, 0, 1440, 900}, 1440, 900});
        for (int i = 0; i < 10; ++i) {
            // Ten apps. Windows are assigned to them in turn (i % 10).
            apps.push_back(desktop->launchApp("org.example.App" + std::to_string(i),
                                              "App " + std::to_string(i)));
        }
        // Overlapping windows in a cascade across the screen.
        for (int i = 0; i < kWindows; ++i) {
            // Window 30, for example, sits at (1110 % 1100, 690 % 600) = (10, 90). Frames are 300
            // by 250, so the rightmost edge reaches 1399, inside the display.
            const Rect frame{static_cast<double>((i * 37) % 1100),
                             static_cast<double>((i * 23) % 600), 300, 250};
            const auto& app = apps[static_cast<std::size_t>(i) % apps.size()];
            const std::string title = "Window " + std::to_string(i);
            const WindowID id = desktop->openWindow(app, title, frame);
            // Each window is also added to content, so the list from pickerContent matches the
            // desktop's windows.
            content.windows.push_back(
                SCWindow{id, frame, title,
                         SCRunningApplication{app->bundleIdentifier(), app->localizedName(),
                                              app->processIdentifier()},
                         true});
        }
        // pickerContent captures this, so a PickerDesk must stay in place, neither copied nor
        // moved, while the controller is in use.
        controller = WindowSelectionController::make({
            .runtime = runtime,
            .screens = desktop->screens(),
            .windowServerInfo = WindowServerInfo::create(desktop->windowServer(), runtime),
            .pickerContent = [this] { return std::optional(content); },
            .pinnedWindows = pinned,
            .workspace = desktop->workspace(),
            .application = desktop->application(),
            .defaultCenter = desktop->defaultCenter(),
            .surfaces = std::make_shared<sim::SimSelectionSurfaces>(desktop),
            .translator = std::make_shared<EnglishTranslator>(),
            .textMetrics = std::make_shared<sim::SimTextMetrics>(),
            .closeMainWindow = {},
        });
        // Both callbacks ignore their arguments. The selection only needs to be running so that
        // updateHighlight has something to update.
        controller->startSelection([](const SelectionResult&) {}, [](SelectionCancelReason) {});
        // Past the HUD's entrance, so moves measure the picker alone.
        runtime->advanceBy(std::chrono::seconds(1));
    }

    // Pointer positions over the lower part of the screen (clear of the HUD), cycling.
    Point pointFor(std::size_t step) const {
        // x runs from 10 to 1409 and y from 10 to 609. Step 30 gives (1590 % 1400 + 10, 870 % 600
        // + 10) = (200, 280).
        return Point{static_cast<double>((step * 53) % 1400) + 10,
                     static_cast<double>((step * 29) % 600) + 10};
    }

    // One `updateHighlight`, its wall-clock time appended to `micros`.
    void timedMove(Point point, std::vector<double>& micros) const {
        // Real time from steady_clock. The virtual clock does not move during a move, so it cannot
        // measure one.
        const auto start = std::chrono::steady_clock::now();
        controller->updateHighlight(point);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        micros.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
    }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<sim::SimDesktop> desktop = sim::SimDesktop::make(runtime);
    std::vector<std::shared_ptr<sim::SimRunningApplication>> apps;
    std::shared_ptr<NothingPinned> pinned = std::make_shared<NothingPinned>();
    PickerShareableContent content;
    std::shared_ptr<WindowSelectionController> controller;
};

// Sorts the samples in place and picks index floor(q·n), capped at n-1. With 1000 samples, p99 is
// element 990. With no samples, it reports no counters.
void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[std::min(micros.size() - 1,
                               static_cast<std::size_t>(q * static_cast<double>(micros.size())))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

// No virtual time passes between moves, so each move after the first reuses the window list cached
// by earlier moves.
void BM_UpdateHighlightCacheHit(benchmark::State& state) {
    PickerDesk desk;
    std::vector<double> micros;
    std::size_t step = 0;
    for (auto _ : state) {
        desk.timedMove(desk.pointFor(step++), micros);
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_UpdateHighlightCacheHit);

// Advancing the clock and choosing the point happen with timing paused, so only updateHighlight is
// counted. The micros samples come from steady_clock whether timing is paused or not.
void BM_UpdateHighlightCacheMiss(benchmark::State& state) {
    PickerDesk desk;
    std::vector<double> micros;
    std::size_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The cached list expires; the virtual clock moves, nothing else is due.
        desk.runtime->advanceBy(std::chrono::milliseconds(100));
        const Point point = desk.pointFor(step++);
        state.ResumeTiming();
        desk.timedMove(point, micros);
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_UpdateHighlightCacheMiss);

}  // namespace
}  // namespace tovalo
