/*
 * Builds one fixture that holds every collaborator the general settings view needs. All of them
 * are wired to a single manually dispatched runtime and simulated desktop, so queued work and
 * timers advance only when a test drives the runtime. Members are built in declaration order: the
 * runtime, then the desktop, then the store posting on the desktop's default centre, then
 * telemetry, and last AppState and LocalizationManager, which read that store and centre. The
 * constructor configures the tracker and starts the reporter before any view exists. makeView then
 * hands the view the same shared objects the test inspects through eventNames and countPosts.
 */
#pragma once

// The settings tab on a simulated desktop: preferences in memory, events and reports recorded,
// installed applications and the login registration as the test sets them, virtual time.

#include <memory>
#include <string>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "base/notification_center.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_error_reporting_client.h"
#include "platform/sim/sim_installed_applications.h"
#include "platform/sim/sim_launch_at_login.h"
#include "platform/sim/sim_operating_system_info.h"
#include "platform/sim/sim_permissions.h"
#include "platform/sim/sim_text_metrics.h"
#include "platform/sim/sim_translator.h"
#include "platform/sim/sim_uncaught_exception_hooks.h"
#include "platform/sim/sim_workspace.h"
#include "prefs/app_state.h"
#include "prefs/localization_manager.h"
#include "screens/general_settings_view.h"
#include "telemetry/analytics_tracker.h"
#include "telemetry/error_reporter.h"

namespace tovalo::testing {

struct SettingsWorld {
    // The body runs after every default member initializer below, so the tracker and reporter are
    // fully built when configure() and start() are called. A view made later finds both already
    // set up.
    SettingsWorld() {
        tracker->configure();
        reporter->start();
    }

    std::shared_ptr<GeneralSettingsView> makeView() {
        // Each call makes a new view over the same store, centre, tracker and other collaborators.
        // Two views from one fixture therefore share preferences and recorded events. The runtime
        // is passed by reference rather than shared.
        return GeneralSettingsView::create({.preferences = store,
                                            .defaultCenter = desktop->defaultCenter(),
                                            .translator = translator,
                                            .textMetrics = metrics,
                                            .analytics = tracker,
                                            .errorReporter = reporter,
                                            .workspace = desktop->workspace(),
                                            .installedApplications = installed,
                                            .launchAtLogin = launchAtLogin,
                                            .localizationManager = localization,
                                            .appState = appState,
                                            .operatingSystem = desktop->operatingSystemInfo(),
                                            .permissions = permissions},
                                           *runtime);
    }

    // Every name of the events sent so far, in order.
    std::vector<std::string> eventNames() const {
        // Copies only the names out of the simulated client's event list, so a test can compare
        // the order against a plain vector literal.
        std::vector<std::string> names;
        for (const auto& event : analyticsClient.events()) {
            names.push_back(event.name);
        }
        return names;
    }

    // Counts posts of `name` on the default centre from now on.
    std::shared_ptr<int> countPosts(const char* name) {
        // The counter is shared between the observer closure and the caller, so the caller reads
        // the live count while the closure keeps it alive. Posts made before this call are not
        // counted.
        auto count = std::make_shared<int>(0);
        // The token is kept in `tokens` rather than dropped, which ties the registration's handle
        // to the fixture's lifetime.
        tokens.push_back(desktop->defaultCenter()->addObserver(
            name, [count](const Notification&) { ++*count; }));
        return count;
    }

    // Declared first because the desktop and the localization manager are built from it, and
    // members are initialised in declaration order.
    const std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    const std::shared_ptr<sim::SimDesktop> desktop = sim::SimDesktop::make(runtime);
    // The store gets a raw pointer to the desktop's centre. Because the desktop is declared
    // earlier, it is built before the store and destroyed after it.
    const std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(desktop->defaultCenter().get());
    const std::shared_ptr<sim::SimTranslator> translator = std::make_shared<sim::SimTranslator>();
    const std::shared_ptr<sim::SimTextMetrics> metrics = std::make_shared<sim::SimTextMetrics>();
    // Passed to the tracker below, so it must be declared before it.
    sim::SimAnalyticsClient analyticsClient{"$device:1"};
    const std::shared_ptr<AnalyticsTracker> tracker =
        std::make_shared<AnalyticsTracker>(analyticsClient, "0123456789abcdef0123456789abcdef");
    sim::SimErrorReportingClient errorClient;
    // The error client and hooks are handed to the reporter below, so both must come before it.
    sim::SimUncaughtExceptionHooks hooks;
    const std::shared_ptr<ErrorReporter> reporter =
        std::make_shared<ErrorReporter>(errorClient, hooks, "https://key@reports.example/1");
    const std::shared_ptr<sim::SimInstalledApplications> installed =
        std::make_shared<sim::SimInstalledApplications>();
    const std::shared_ptr<sim::SimLaunchAtLogin> launchAtLogin =
        std::make_shared<sim::SimLaunchAtLogin>();
    const std::shared_ptr<sim::SimPermissions> permissions =
        std::make_shared<sim::SimPermissions>();
    // Built from the same store and centre as the view's preferences, so settings written through
    // either are seen by both.
    const std::shared_ptr<AppState> appState = AppState::create(*store, *desktop->defaultCenter());
    // Takes appState, so it must be declared after it.
    const std::shared_ptr<LocalizationManager> localization =
        LocalizationManager::create({.store = store,
                                     .defaultCenter = desktop->defaultCenter(),
                                     .appState = appState,
                                     .translator = translator,
                                     .system = desktop->operatingSystemInfo()},
                                    *runtime);
    // Declared last, so it is destroyed first, while the desktop whose centre it registered on
    // still exists.
    std::vector<ObserverToken> tokens;
};

}  // namespace tovalo::testing
