/*
 * Assembles one simulated desktop with the pinned window manager, an error reporter, an analytics
 * tracker, a capture context provider, the view model and the view, all driven by a manual
 * dispatch runtime. Tests get helpers to open and pin windows, tap cards, move time and read back
 * card titles, marked titles, pinned IDs and analytics events. Members are built in declaration
 * order, and each needs the runtime and world declared before it. The model and view reach the
 * manager only through the callbacks given here. finish must run before destruction, so that
 * leftover stops and timers run while the desktop still exists.
 */
#pragma once

// The window screen over the pinned window manager on a simulated desktop, for the screen's
// tests and its Qt page's tests.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/fake_pinning_commands.h"
#include "app/window_snapshot_view.h"
#include "base/manual_dispatch_runtime.h"
#include "capture/window_server_info.h"
#include "pinning/pinning_world.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_bundle_info.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_error_reporting_client.h"
#include "platform/sim/sim_uncaught_exception_hooks.h"
#include "platform/sim/sim_window_server.h"

namespace tovalo {

// The window screen over the pinned window manager on a simulated desktop (one 1440x900
// display), the real shareable content provider and thumbnail loader; every window delivers
// pictures ten times a second.
struct WindowSnapshotWorld {
    // The body runs after every member initializer, so the tracker, reporter and capture service
    // already exist here.
    WindowSnapshotWorld() {
        tracker->configure();
        reporter->start();
        world.desktop->captureService().setFrameRate(10);
    }

    // Lets the work the screen left behind (stops, late timers) finish before the desktop goes.
    void finish() {
        // The view goes first because it holds the model. The five simulated seconds let the stops
        // and timers both of them scheduled run before the world's members are destroyed.
        view.reset();
        model.reset();
        runtime->advanceBy(std::chrono::seconds(5));
    }

    SCWindow open(const std::string& title, const Rect& frame) {
        // Each window belongs to the world's Editor app, which is the app name the analytics
        // events report.
        return world.openEditorWindow(title, frame);
    }

    // Shows the page and lets the first load finish.
    void appear() {
        view->appear();
        // Two simulated seconds cover a load, including one that waits its full second for frames.
        settle();
    }
    void settle() { runtime->advanceBy(std::chrono::seconds(2)); }

    void pin(const SCWindow& window, const SCDisplay& display) {
        // present goes to the manager directly, as a pin from outside the page would. runUntilIdle
        // lets the change reach the view's marks without advancing the clock.
        world.manager->present(window, display);
        runtime->runUntilIdle();
    }

    SCDisplay displayOf(DisplayID displayID) const { return world.describeDisplay(displayID); }

    // Titles come in the card order of the latest published state.
    std::vector<std::string> cardTitles() const {
        std::vector<std::string> titles;
        for (const auto& card : view->state().get().cards) {
            titles.push_back(card.snapshot.title);
        }
        return titles;
    }
    std::vector<std::string> markedTitles() const {
        std::vector<std::string> titles;
        for (const auto& card : view->state().get().cards) {
            if (card.isSelected) {
                titles.push_back(card.snapshot.title);
            }
        }
        return titles;
    }
    std::set<WindowID> pinnedIDs() const {
        std::set<WindowID> ids;
        // The manager's map spans every display, so windows pinned on any display all appear here.
        for (const auto& [id, entry] : world.manager->pinnedWindows().get()) {
            ids.insert(id);
        }
        return ids;
    }
    void tapCard(const SCWindow& window) {
        // toggleSnapshot changes only the view's marks; nothing is pinned until applyPinning.
        view->toggleSnapshot(window.windowID);
        runtime->runUntilIdle();
    }

    // Events are matched by name and kept in the order they were recorded.
    std::vector<sim::TrackedEvent> events(const std::string& name) const {
        std::vector<sim::TrackedEvent> found;
        for (const auto& event : analyticsClient.events()) {
            if (event.name == name) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Declared first because world and every later member take it during construction.
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    PinningWorld world{runtime};
    // The provider's lambda captures this shared pointer by value, which keeps the window server
    // info alive for as long as the provider holds the lambda.
    std::shared_ptr<WindowServerInfo> windowServerInfo =
        WindowServerInfo::create(world.desktop->windowServer(), runtime);
    sim::SimErrorReportingClient errorClient;
    sim::SimUncaughtExceptionHooks hooks;
    std::shared_ptr<ErrorReporter> reporter = std::make_shared<ErrorReporter>(
        errorClient, hooks, "https://0123456789abcdef0123456789abcdef@host/42");
    sim::SimAnalyticsClient analyticsClient;
    std::shared_ptr<AnalyticsTracker> tracker =
        std::make_shared<AnalyticsTracker>(analyticsClient, "0123456789abcdef0123456789abcdef");
    std::shared_ptr<WindowCaptureContextProvider> provider = WindowCaptureContextProvider::create(
        {runtime, world.desktop->sharedCaptureService(),
         [info = windowServerInfo](WindowID id) { return info->windowInfo(id); },
         world.desktop->workspace(), world.desktop->bundleInfo(), world.store,
         world.desktop->defaultCenter(), reporter});
    std::shared_ptr<FakeCommands> commands = std::make_shared<FakeCommands>();
    std::vector<std::string> console;
    // Of the list context only pinnedDisplayID is set, asking the manager which display a window
    // is pinned on; isExcluded and isPinned are left empty.
    std::shared_ptr<WindowSnapshotViewModel> model = WindowSnapshotViewModel::make({
        .runtime = runtime,
        .captureService = world.desktop->sharedCaptureService(),
        .contextProvider = provider,
        .workspace = world.desktop->workspace(),
        .errorReporter = reporter,
        .analytics = tracker,
        .listContext = {.isExcluded = {},
                        .pinnedDisplayID =
                            [manager = world.manager](WindowID id) {
                                return manager->pinnedDisplayID(id);
                            },
                        .isPinned = {}},
        .isPinned = [manager = world.manager](WindowID id) { return manager->isPinned(id); },
        .cachedSnapshot = [manager =
                               world.manager](WindowID id) -> std::optional<WindowSnapshotDetails> {
            // Returns a copy of the manager's cached snapshot, or nullopt when the window has
            // none; the page test shows such a cached picture taking the place of a fresh capture.
            const auto& cache = manager->cachedSnapshots();
            auto it = cache.find(id);
            return it != cache.end() ? std::optional(it->second) : std::nullopt;
        },
        .consoleLine = [this](const std::string& line) { console.push_back(line); },
    });
    std::shared_ptr<WindowSnapshotView> view = WindowSnapshotView::make({
        .runtime = runtime,
        .viewModel = model,
        .contextProvider = provider,
        .pinnedManager = world.manager,
        .appState = world.appState,
        .commands = commands,
        .translator = world.translator,
        .analytics = tracker,
        .defaultCenter = world.desktop->defaultCenter(),
        .displayName = [](DisplayID id) -> std::optional<std::string> {
            // Only display 1 has a name; every other ID yields nullopt, which the view shows as
            // "Unknown Display".
            if (id == 1) {
                return "Built-in";
            }
            return std::nullopt;
        },
    });
};

}  // namespace tovalo
