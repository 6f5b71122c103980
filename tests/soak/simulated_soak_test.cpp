// The whole program on the simulated desktop under a long run of random user and system events:
// pins and unpins from every path, moves, resizes, minimising, desktop switches, lock, sleep,
// display changes, windows and applications dying (some with a frame or a capture start in
// flight), language changes and "toggle all". After every step the registry's invariants
// (registry_invariants.h) must hold.
//
// Seeded and reproducible: TOVALO_SOAK_SEED picks the run (a failure prints the seed to use),
// TOVALO_SOAK_STEPS its length (the suite runs a short one; the full soak is 10000).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app_harness.h"
#include "app/status_menu_controller.h"
#include "pinning/polling_interval_policy.h"
#include "platform/sim/sim_running_application.h"
#include "prefs/preference_key.h"
#include "soak/registry_invariants.h"

namespace tovalo {
namespace {

// Reads a decimal number from the environment; an unset or empty variable gives the fallback, and
// text that strtoull cannot read gives 0.
std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 10);
}

// Owns the harness, the seeded generator and the record of deaths; `step` runs one weighted random
// operation, and `finishStep` either settles or leaves work in flight.
class SimulatedSoak {
  public:
    // Three other applications with six windows between them, then one settle, give the first step
    // a settled desktop to start from.
    explicit SimulatedSoak(std::uint64_t seed) : random_(seed) {
        app_.realCapture = true;
        app_.realShell = true;
        app_.launch();
        app_.desktop->movePointer(Point{-1000, -1000});
        for (const char* name : {"Editor", "Viewer", "Chart"}) {
            apps_.push_back(app_.desktop->launchApp(std::string("org.example.") + name, name));
        }
        for (int i = 0; i < 6; ++i) {
            openWindow();
        }
        // Commands are taken once and shared by every control pin and unpin.
        commands_ = app_.controlCommands();
        settle();
    }
    // Extra simulated time lets queued work finish before the harness is destroyed.
    ~SimulatedSoak() { app_.runtime->advanceBy(seconds(2)); }

    // Runs one random operation; returns its description.
    std::string step() {
        // An operation's chance is its weight out of the sum of all weights.
        struct Operation {
            int weight;
            std::function<std::string()> run;
        };
        const std::vector<Operation> operations = {
            {12, [this] { return pinThroughControl(); }},
            {6, [this] { return pinThroughTray(); }},
            {6, [this] { return unpin(); }},
            {10, [this] { return move(); }},
            {5, [this] { return resize(); }},
            {6, [this] { return minimiseOrRestore(); }},
            {5, [this] { return changeDesktop(); }},
            {3, [this] { return toggleLock(); }},
            {3, [this] { return toggleSleep(); }},
            {3, [this] { return changeDisplays(); }},
            {6, [this] { return killWindow(); }},
            {2, [this] { return quitApplication(); }},
            {5, [this] { return openWindow(); }},
            {2, [this] { return changeLanguage(); }},
            {3, [this] { return toggleAll(); }},
            {4, [this] { return changeCaptureTiming(); }},
        };
        // The weights sum to 81, so `pick` ranges over 0 to 80.
        int total = 0;
        for (const auto& operation : operations) {
            total += operation.weight;
        }
        int pick = below(total);
        // Walks down the weights: a pick of 20 skips pin through control (20 - 12 = 8) and then
        // the tray pin (8 - 6 = 2), and 2 < 6 chooses unpin.
        for (const auto& operation : operations) {
            if (pick < operation.weight) {
                return operation.run();
            }
            pick -= operation.weight;
        }
        // Never reached, since `pick` stays below the total that the weights add up to.
        return "nothing";
    }

    // Most steps let the desktop settle (frames delivered to running captures); some leave work
    // in flight for the next step.
    bool finishStep() {
        // One step in four advances only 0 to 0.14 seconds in 0.01 steps and reports itself
        // unsettled, so the caller checks just the structural rules.
        if (below(4) == 0) {
            app_.runtime->advanceBy(seconds(0.01 * below(15)));
            return false;
        }
        settle();
        return true;
    }

    AppHarness& app() { return app_; }

    // Windows that died less than the longest polling interval (and a settle) ago.
    std::set<WindowID> recentlyGone() {
        // A window counts as recently gone for the longest polling interval plus 1.5 seconds after
        // its recorded death; older records are erased, so `deaths_` does not keep growing.
        const TimePoint now = app_.runtime->now();
        std::set<WindowID> recent;
        for (auto it = deaths_.begin(); it != deaths_.end();) {
            if (now - it->second < seconds(PollingIntervalPolicy::maxPollingInterval + 1.5)) {
                recent.insert(it->first);
                ++it;
            } else {
                it = deaths_.erase(it);
            }
        }
        return recent;
    }

  private:
    // Uniform in 0 to n - 1; n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // True with the given chance out of 100.
    bool chance(int percent) { return below(100) < percent; }
    // A random element of a non-empty list.
    template <typename List>
    const auto& anyOf(const List& list) {
        // The list must not be empty: `below(0)` would build a distribution over the range 0 to
        // -1.
        return list[static_cast<std::size_t>(below(static_cast<int>(list.size())))];
    }

    // Long enough for the slowest poll: a source whose window could not be observed directly
    // (it was minimised or on another desktop when its overlay was made) is followed by polling
    // alone, which backs off to PollingIntervalPolicy::maxPollingInterval.
    void settle() {
        // Frames go to every window of another application; only windows with a running capture
        // receive them.
        app_.runtime->advanceBy(seconds(0.5));
        for (const auto& state : app_.desktop->windowsFrontToBack()) {
            if (!state.isOwnWindow) {
                app_.desktop->captureService().deliverFrame(state.windowID);
            }
        }
        app_.runtime->advanceBy(seconds(PollingIntervalPolicy::maxPollingInterval + 0.5));
    }

    // Open windows of other applications, in ID order.
    std::vector<sim::SimWindowState> sources() const {
        // Sorted by ID rather than stacking order, so that a seed picks the same window whatever
        // moves and raises came before.
        std::vector<sim::SimWindowState> windows;
        for (const auto& state : app_.desktop->windowsFrontToBack()) {
            if (!state.isOwnWindow) {
                windows.push_back(state);
            }
        }
        std::sort(windows.begin(), windows.end(),
                  [](const auto& a, const auto& b) { return a.windowID < b.windowID; });
        return windows;
    }
    // A random source window, 0 when none is open.
    WindowID anySource() {
        const auto windows = sources();
        // With no source open, operations go on with window ID 0.
        return windows.empty() ? 0 : anyOf(windows).windowID;
    }
    // A pinned window when one is, else any source.
    WindowID anyPinnedSource() {
        const auto ids = soak::pinnedIDs(app_);
        // Even with pins present, 15 percent of picks go to any source, so unpinned windows are
        // also moved, closed and pinned.
        if (ids.empty() || chance(15)) {
            return anySource();
        }
        auto it = ids.begin();
        std::advance(it, below(static_cast<int>(ids.size())));
        return *it;
    }
    std::string named(const std::string& what, WindowID id) {
        return what + " " + std::to_string(id);
    }

    std::string openWindow() {
        std::vector<std::shared_ptr<sim::SimRunningApplication>> running;
        for (const auto& candidate : app_.desktop->runningApps()) {
            if (candidate != app_.desktop->selfApp()) {
                running.push_back(candidate);
            }
        }
        // New windows stop at 12 sources.
        if (sources().size() >= 12) {
            return "open (too many)";
        }
        // When every other application has quit, a late one is launched so the new window has an
        // owner.
        if (running.empty()) {
            apps_.push_back(app_.desktop->launchApp("org.example.Late", "Late"));
            running.push_back(apps_.back());
        }
        const auto owner = anyOf(running);
        // The left edge falls in 50 to 949, the top in 40 to 539, the width in 200 to 699 and the
        // height in 150 to 449.
        const Rect frame{50.0 + below(900), 40.0 + below(500), 200.0 + below(500),
                         150.0 + below(300)};
        const WindowID id = app_.desktop->openWindow(owner, "window", frame);
        // The title `W<id>` is what `trayItemOf` and the tray check later match on.
        app_.desktop->setTitle(id, "W" + std::to_string(id));
        return named("open", id);
    }

    std::string pinThroughControl() {
        const WindowID id = anySource();
        // Refreshes the shareable content and drains the queue first, so the pin is looked up in
        // content read after the latest desktop changes.
        app_.root->captureContextProvider()->refreshContent(
            [](const std::optional<FilteredShareableContent>&, bool) {});
        app_.runtime->runUntilIdle();
        commands_->pin(id, [](ControlResult<ControlCommands::PinOutcome>) {});
        return named("ctl pin", id);
    }

    std::string pinThroughTray() {
        const WindowID id = anySource();
        app_.statusMenu->open();
        app_.runtime->runUntilIdle();
        const auto* item = trayItemOf(id);
        // A window the tray leaves out or greys out cannot be chosen there, and the step records
        // that instead.
        if (item == nullptr || !item->enabled) {
            return named("tray pin (not listed)", id);
        }
        app_.statusMenu->choose(item->id);
        return named("tray choose", id);
    }

    std::string unpin() {
        const WindowID id = anyPinnedSource();
        // Half the unpins go through the control command, half straight to the manager.
        if (chance(50)) {
            commands_->unpin(id, [](ControlResult<std::monostate>) {});
            return named("ctl unpin", id);
        }
        app_.root->pinnedWindowManager()->close(id);
        return named("unpin", id);
    }

    std::string move() {
        const WindowID id = anyPinnedSource();
        // One to six moves, each by −40 to 40 and −30 to 30, with up to 0.09 seconds between them,
        // so later moves can overtake work queued by earlier ones.
        const int steps = 1 + below(6);
        for (int i = 0; i < steps; ++i) {
            app_.desktop->moveWindow(id, below(81) - 40, below(61) - 30);
            app_.runtime->advanceBy(seconds(0.01 * below(10)));
        }
        return named("move", id);
    }

    std::string resize() {
        const WindowID id = anyPinnedSource();
        const auto state = app_.desktop->window(id);
        if (!state) {
            return named("resize (gone)", id);
        }
        // Kept on the display's height.
        const double room = std::max(90.0, 900.0 - state->frame.minY());
        app_.desktop->resizeWindow(id, Size{120.0 + below(900), std::min(room, 90.0 + below(600))});
        return named("resize", id);
    }

    std::string minimiseOrRestore() {
        const WindowID id = anyPinnedSource();
        const auto state = app_.desktop->window(id);
        if (state && state->isMinimized) {
            // Restored from where it was minimised, as a task bar does: on its own desktop.
            if (state->desktop != 0 && state->desktop != app_.desktop->currentDesktop()) {
                app_.desktop->switchDesktop(state->desktop);
            }
            app_.desktop->restore(id);
            return named("restore", id);
        }
        app_.desktop->minimize(id);
        return named("minimise", id);
    }

    std::string changeDesktop() {
        if (chance(50)) {
            const int desktop = 1 + below(3);
            app_.desktop->switchDesktop(desktop);
            return "switch to desktop " + std::to_string(desktop);
        }
        // Sending a window to another desktop goes with switching to it, as dragging it there
        // does: nothing tells an overlay that its source left the current desktop otherwise.
        const WindowID id = anyPinnedSource();
        // 0 to 3, where 0 stands for every desktop, as in `overlayShouldShow`.
        const int desktop = below(4);
        app_.desktop->moveToDesktop(id, desktop);
        // A window put on every desktop appears on this one: re-announced the same way.
        app_.desktop->switchDesktop(desktop != 0 ? desktop : app_.desktop->currentDesktop());
        return named("move with desktop " + std::to_string(desktop), id);
    }

    std::string toggleLock() {
        if (app_.desktop->isScreenLocked()) {
            app_.desktop->unlockScreen();
            return "unlock";
        }
        app_.desktop->lockScreen();
        return "lock";
    }

    std::string toggleSleep() {
        if (app_.desktop->isAsleep()) {
            app_.desktop->wake();
            return "wake";
        }
        app_.desktop->sleep();
        return "sleep";
    }

    std::string changeDisplays() {
        const auto displays = app_.desktop->displays();
        // Only displays after the first are removed, so at least one display always remains.
        if (displays.size() > 1 && chance(50)) {
            const auto& gone = displays[static_cast<std::size_t>(
                1 + below(static_cast<int>(displays.size()) - 1))];
            app_.desktop->removeDisplay(gone.displayID);
            return "remove display " + std::to_string(gone.displayID);
        }
        if (displays.size() >= 3) {
            return "displays (full)";
        }
        // New displays line up to the right of the first: with one display the new one starts at x
        // 1440, with two at 2720.
        const double x = 1440.0 + 1280.0 * static_cast<double>(displays.size() - 1);
        const DisplayID added = app_.desktop->addDisplay(Rect{x, 0, 1280, 800}, 1.0);
        return "add display " + std::to_string(added);
    }

    std::string killWindow() {
        const WindowID id = anyPinnedSource();
        // Sometimes a frame is on its way or the source is moving when it dies.
        if (chance(30)) {
            app_.desktop->captureService().deliverFrame(id);
        }
        if (chance(20)) {
            app_.desktop->moveWindow(id, 15, 5);
        }
        // Only a window that actually closed is recorded as a death.
        if (app_.desktop->closeWindow(id)) {
            deaths_[id] = app_.runtime->now();
        }
        return named("close", id);
    }

    std::string quitApplication() {
        const auto running = app_.desktop->runningApps();
        std::vector<std::shared_ptr<sim::SimRunningApplication>> others;
        for (const auto& candidate : running) {
            if (candidate != app_.desktop->selfApp()) {
                others.push_back(candidate);
            }
        }
        // At least one other application stays running; when quitting would break that, a late one
        // is launched instead.
        if (others.size() <= 1) {
            apps_.push_back(app_.desktop->launchApp("org.example.Late", "Late"));
            return "launch";
        }
        const auto victim = anyOf(others);
        // Deaths are recorded before quitting, while the application's windows can still be
        // listed.
        for (const auto& window : app_.desktop->windowsOf(victim->processIdentifier())) {
            deaths_[window.windowID] = app_.runtime->now();
        }
        app_.desktop->quitApp(victim);
        return "quit " + victim->localizedName();
    }

    std::string changeLanguage() {
        static constexpr const char* kLanguages[] = {"en", "zh-Hans", "system"};
        const char* language = kLanguages[below(3)];
        // Each of the three names is dereferenced straight away, so each must parse.
        app_.root->localization()->apply(*parseAppLanguage(language));
        return std::string("language ") + language;
    }

    std::string toggleAll() {
        app_.root->captureContextProvider()->refreshContent(
            [](const std::optional<FilteredShareableContent>&, bool) {});
        app_.runtime->runUntilIdle();
        if (chance(50)) {
            app_.statusMenu->open();
            app_.runtime->runUntilIdle();
            // The tray path opens the menu and drains the queue first, so the toggle item exists
            // when it is chosen.
            app_.statusMenu->choose(StatusMenuController::togglePinnedItemID);
            return "tray toggle all";
        }
        app_.root->pinnedWindowManager()->toggleAllWindows();
        return "toggle all";
    }

    std::string changeCaptureTiming() {
        // Zero is listed twice, so half the start and stop delays are zero.
        static constexpr double kDelays[] = {0.0, 0.0, 0.04, 0.3};
        const double start = kDelays[below(4)];
        const double stop = kDelays[below(4)];
        app_.desktop->captureService().setStartDelay(seconds(start));
        app_.desktop->captureService().setStopDelay(seconds(stop));
        return "capture delays " + std::to_string(start) + "/" + std::to_string(stop);
    }

    const StatusMenuItem* trayItemOf(WindowID id) const {
        const StatusMenuItem* list = app_.statusMenu->findItem("Window List");
        if (list == nullptr || list->submenu == nullptr) {
            return nullptr;
        }
        // Matches the end of the title, because the tray adds text before the window title.
        const std::string suffix = "W" + std::to_string(id);
        for (const auto& item : list->submenu->items) {
            if (item.title.size() >= suffix.size() &&
                item.title.compare(item.title.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return &item;
            }
        }
        return nullptr;
    }

    AppHarness app_;
    std::mt19937_64 random_;
    std::vector<std::shared_ptr<sim::SimRunningApplication>> apps_;
    std::shared_ptr<ControlCommands> commands_;
    // Death time of each window closed or quit, pruned by `recentlyGone`.
    std::map<WindowID, TimePoint> deaths_;
};

// What `ctl list`, `ctl status` and the tray's window list say is pinned, against the registry.
std::vector<std::string> reportedPinViolations(AppHarness& app, ControlCommands& commands) {
    std::vector<std::string> broken;
    const auto pinned = soak::pinnedIDs(app);

    std::optional<ControlResult<std::vector<ControlWindowRow>>> listed;
    // Both callbacks only run when the queue is drained below, so `listed` and `status` stay empty
    // if no answer comes.
    commands.list([&](ControlResult<std::vector<ControlWindowRow>> result) { listed = result; });
    std::optional<ControlStatus> status;
    commands.status([&](ControlStatus result) { status = result; });
    app.runtime->runUntilIdle();
    if (!listed || !listed->ok()) {
        broken.push_back("ctl list did not answer");
    } else {
        // A pinned window hidden away may be left out of the list, never listed as unpinned.
        for (const auto& row : listed->value()) {
            if (row.isPinned != pinned.contains(row.windowID)) {
                broken.push_back("ctl list marks window " + std::to_string(row.windowID) +
                                 (row.isPinned ? " pinned" : " unpinned"));
            }
        }
    }
    if (!status) {
        broken.push_back("ctl status did not answer");
    } else {
        const std::set<WindowID> reported(status->pinnedWindowIDs.begin(),
                                          status->pinnedWindowIDs.end());
        if (reported != pinned) {
            broken.push_back("ctl status reports " + soak::describeIDs(reported) + " pinned, not " +
                             soak::describeIDs(pinned));
        }
    }

    app.statusMenu->open();
    app.runtime->runUntilIdle();
    if (const auto* list = app.statusMenu->findItem("Window List"); list && list->submenu) {
        for (const auto& item : list->submenu->items) {
            // The window ID is read after the last " W" in the title; items without one, such as
            // headers, are skipped.
            const auto at = item.title.rfind(" W");
            if (at == std::string::npos) {
                continue;
            }
            const WindowID id =
                static_cast<WindowID>(std::strtoul(item.title.c_str() + at + 2, nullptr, 10));
            // An item counts as ticked when its text ends with a tab followed by the marker bytes.
            const bool ticked = item.text().ends_with("\t\xE2\x9C\x93");
            if (ticked != pinned.contains(id)) {
                broken.push_back("the tray's window list shows window " + std::to_string(id) +
                                 (ticked ? " ticked" : " unticked"));
            }
        }
    }
    return broken;
}

TEST(SimulatedSoakTest, TheRegistryKeepsItsInvariantsThroughRandomOperations) {
    // With no seed set, the seed comes from the device, and the report and the property both
    // record it so the run can be repeated.
    const std::uint64_t seed = environmentNumber("TOVALO_SOAK_SEED", std::random_device{}());
    const std::uint64_t steps = environmentNumber("TOVALO_SOAK_STEPS", 1000);
    RecordProperty("seed", std::to_string(seed));
    std::cout << "soak seed " << seed << ", " << steps << " steps\n";

    SimulatedSoak soak(seed);
    // TOVALO_SOAK_LOG=1 prints the program's debug lines, to follow a failure.
    std::optional<ScopedDebugLogSink> log;
    if (environmentNumber("TOVALO_SOAK_LOG", 0) != 0) {
        log.emplace([](const DebugLogLine& line) { std::cerr << formatDebugLine(line) << "\n"; });
    }
    // A second command object, separate from the one the soak uses for its pins, queries what is
    // reported.
    auto commands = soak.app().controlCommands();
    std::vector<std::string> history;
    for (std::uint64_t i = 0; i < steps; ++i) {
        history.push_back(soak.step());
        if (log) {
            std::cerr << "---- step " << i << ": " << history.back() << "\n";
        }
        // Only the last 12 operations are kept for the failure report.
        if (history.size() > 12) {
            history.erase(history.begin());
        }
        const bool settled = soak.finishStep();
        // Unsettled steps still have work in flight, so only the rules that hold at any time are
        // checked.
        auto broken = settled ? soak::settledViolations(soak.app(), soak.recentlyGone())
                              : soak::structuralViolations(soak.app());
        // The reported views are compared only once the settled rules all hold, so a report
        // failure points at the reporting rather than the registry.
        if (settled && broken.empty()) {
            broken = reportedPinViolations(soak.app(), *commands);
        }
        if (!broken.empty()) {
            std::string report = "step " + std::to_string(i) +
                                 " (rerun with TOVALO_SOAK_SEED=" + std::to_string(seed) +
                                 "), last operations:";
            for (const auto& operation : history) {
                report += "\n  " + operation;
            }
            report += "\nbroken:";
            for (const auto& line : broken) {
                report += "\n  " + line;
            }
            // FAIL returns from the test, so the run stops at the first broken step.
            FAIL() << report;
        }
    }
}

}  // namespace
}  // namespace tovalo
