// Opening the status menu with 200 listed windows: with an unchanged list (no rebuild, no text
// measured) and with a list that changed at every opening (a rebuild that measures and shortens
// every title). Fixed simulated font metrics; the menu font's own metrics add their cost on top.
//
//   ./scripts/bench status_menu_bench

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/status_menu_controller.h"
#include "base/manual_dispatch_runtime.h"
#include "pinning/pinning_world.h"
#include "platform/sim/sim_keyboard_layout.h"
#include "platform/sim/sim_status_menu.h"
#include "platform/sim/sim_symbol_lookup.h"
#include "support/counting_text_metrics.h"

namespace tovalo {
namespace {

// Windows in the simulated world; with one pinned every tenth, indexes 0, 10, …, 190 give 20
// pinned windows among the 200.
constexpr std::size_t kWindowCount = 200;

// Reports pinning as permitted and ignores every selection and toggle command, so the controller
// can build its menu entries without any command having an effect.
class AlwaysPermitted final : public PinningCommands {
  public:
    bool hasPinningPermissions() const override { return true; }
    void startSelectionFromShortcut() override {}
    void startSelectionFromMenu() override {}
    void startSelectionFromMainView() override {}
    void togglePinnedWindows(const std::string&) override {}
    void togglePinnedWindowsFromMenu() override {}
};

// 200 windows of one application with long titles, every tenth pinned.
struct MenuWorld {
    // Each window sits one point further right and down than the one before (window 7 at 17, 17),
    // and its title carries its index, so all 200 titles differ.
    MenuWorld() {
        for (std::size_t index = 0; index < kWindowCount; ++index) {
            const std::string title = "Quarterly report draft number " + std::to_string(index) +
                                      " with a title far longer than the menu allows";
            content.windows.push_back(
                world.openEditorWindow(title, Rect{10.0 + static_cast<double>(index),
                                                   10.0 + static_cast<double>(index), 400, 300}));
        }
        content.displays = {world.primaryDisplay()};
        for (std::size_t index = 0; index < kWindowCount; index += 10) {
            world.manager->present(content.windows[index], content.displays[0]);
        }
        // The controller already exists here: members are initialized before the body runs, and it
        // is declared after content and pending, which its callbacks reach through this.
        controller->configureStatusItem();
    }

    // One opening, its refresh answered with the same content.
    void open(bool changed) {
        // Opening is expected to ask for a refresh through refreshContent, which parks the
        // completion in pending; only the newest one is answered and older ones are dropped.
        statusMenu->open();
        auto done = std::move(pending.back());
        pending.clear();
        // BM_OpenMenuChanged passes false as well and alters a title instead, relying on the
        // content's signature to differ.
        done(content, changed);
        // Drains the work the completion queued on the manual runtime, so any rebuild it starts is
        // finished within this opening's timed span.
        runtime->runUntilIdle();
    }

    // Declaration order matters: world is built from runtime, and the controller's options read
    // world, statusMenu and metrics, all declared before it.
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    PinningWorld world{runtime};
    FilteredShareableContent content;
    std::shared_ptr<sim::SimStatusMenu> statusMenu = std::make_shared<sim::SimStatusMenu>();
    std::shared_ptr<CountingTextMetrics> metrics = std::make_shared<CountingTextMetrics>();
    std::vector<StatusMenuController::RefreshCompletion> pending;
    // currentContent hands out a copy of content on every call, and the list context asks the
    // world's pin manager directly, so pins made in the constructor body show up.
    std::shared_ptr<StatusMenuController> controller = StatusMenuController::create({
        .runtime = runtime,
        .statusMenu = statusMenu,
        .translator = world.translator,
        .textMetrics = metrics,
        .symbolLookup = std::make_shared<sim::SimSymbolLookup>(),
        .preferences = world.store,
        .defaultCenter = world.desktop->defaultCenter(),
        .currentContent = [this] { return std::optional<FilteredShareableContent>(content); },
        .refreshContent = [this](auto done) { pending.push_back(std::move(done)); },
        .listContext =
            {.isExcluded = {},
             .pinnedDisplayID =
                 [this](WindowID windowID) { return world.manager->pinnedDisplayID(windowID); },
             .isPinned = [this](WindowID windowID) { return world.manager->isPinned(windowID); }},
        .workspace = world.desktop->workspace(),
        .pinnedWindowManager = world.manager,
        .commands = std::make_shared<AlwaysPermitted>(),
        .application = world.desktop->application(),
        .analytics = nullptr,
        .keyboardLayout = std::make_shared<sim::SimKeyboardLayout>(),
        .shortcut = {},
        .mainWindow = nullptr,
    });
};

// The first opening, outside the timed loop, does the initial build; counting from its totals
// leaves only the timed openings in both counters.
void BM_OpenMenuUnchanged(benchmark::State& state) {
    MenuWorld menu;
    menu.open(false);
    const auto measuredBefore = menu.metrics->measurements;
    const int rebuildsBefore = menu.controller->windowListRebuildCount();
    for (auto _ : state) {
        menu.open(false);
    }
    state.counters["measurements"] =
        static_cast<double>(menu.metrics->measurements - measuredBefore);
    state.counters["rebuilds"] = menu.controller->windowListRebuildCount() - rebuildsBefore;
}
BENCHMARK(BM_OpenMenuUnchanged)->Unit(benchmark::kMicrosecond);

// Window 0's title in content changes before every opening, so each timed opening sees a list that
// differs from the one before.
void BM_OpenMenuChanged(benchmark::State& state) {
    MenuWorld menu;
    menu.open(false);
    const auto measuredBefore = menu.metrics->measurements;
    // Counts timed openings; its value also makes each new title unique, as in "Renamed 0",
    // "Renamed 1".
    std::int64_t opens = 0;
    for (auto _ : state) {
        // Another title every time, so the signature differs.
        menu.content.windows[0].title = "Renamed " + std::to_string(opens++);
        menu.open(false);
    }
    // std::max keeps the divisor at 1 when no iteration ran, so the counter comes out 0 instead of
    // dividing by zero.
    state.counters["measurements_per_open"] =
        benchmark::Counter(static_cast<double>(menu.metrics->measurements - measuredBefore) /
                           static_cast<double>(std::max<std::int64_t>(opens, 1)));
}
BENCHMARK(BM_OpenMenuChanged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovalo
