#pragma once

// A desktop whose light/dark appearance a test sets, with its preference store, centres, virtual
// time and the theme manager watching it. Header only: the suites that use it link the
// preferences and the simulated desktop themselves.

#include <memory>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_desktop_appearance.h"
#include "platform/sim/sim_operating_system_info.h"
#include "prefs/preferences.h"
#include "prefs/theme_manager.h"
#include "prefs/themed_look_watch.h"

namespace tovalo::testing {

struct ThemeDesktop {
    explicit ThemeDesktop(OperatingSystemVersion version)
        : os(std::make_shared<sim::SimOperatingSystemInfo>(version)) {}
    // Queued deliveries would otherwise outlive the runtime.
    ~ThemeDesktop() { runtime->runUntilIdle(); }

    ThemedLookWatch::Dependencies watchDependencies() const {
        return {.store = store,
                .defaultCenter = defaultCenter,
                .runtime = runtime,
                .themeManager = manager,
                .operatingSystem = os};
    }
    // The user's choice, as the preferences would store it, with its deliveries run.
    void choose(AppTheme theme) {
        Preferences::setAppTheme(*store, theme);
        runtime->runUntilIdle();
    }
    void desktopTurns(DesktopAppearance::Match match) {
        desktop->setAppearance(match);
        runtime->runUntilIdle();
    }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<NotificationCenter> defaultCenter = std::make_shared<NotificationCenter>();
    std::shared_ptr<NotificationCenter> distributedCenter =
        std::make_shared<NotificationCenter>("distributed");
    std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(defaultCenter.get());
    std::shared_ptr<sim::SimDesktopAppearance> desktop =
        std::make_shared<sim::SimDesktopAppearance>(distributedCenter);
    std::shared_ptr<sim::SimOperatingSystemInfo> os;
    std::shared_ptr<ThemeManager> manager =
        ThemeManager::create({.store = store,
                              .defaultCenter = defaultCenter,
                              .distributedCenter = distributedCenter,
                              .runtime = runtime,
                              .appearance = desktop});
};

}  // namespace tovalo::testing
