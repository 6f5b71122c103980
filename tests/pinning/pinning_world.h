/*
 * Wires a simulated desktop, an in-memory preferences store, app state and localization into a
 * `PinnedWindowManager` whose stream controllers and overlay contents come from factories the
 * tests keep handles to and can inspect. Members are built in declaration order, so each is ready
 * before the ones built from it. `describeWindow` and `describeDisplay` turn the desktop's current
 * state into the capture service's `SCWindow` and `SCDisplay` descriptions. `panelOf` and
 * `contentOf` reach a pinned window's panel and content through the manager's pinned-window map.
 */
#pragma once

// The pinned window manager on a simulated desktop, with recording stream controllers and
// placeholder overlay contents, for the pinning tests and the concurrency tests. The desktop
// starts with one 1440x900 display and an editor application; tests open windows and pin them.

#include <memory>
#include <ostream>

#include "base/dispatch_runtime.h"
#include "base/in_memory_preferences_store.h"
#include "pinning/pinned_window_manager.h"
#include "pinning/placeholder_overlay_content.h"
#include "pinning/placeholder_overlay_content_factory.h"
#include "platform/capture_types.h"
#include "platform/sim/sim_application.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_operating_system_info.h"
#include "platform/sim/sim_platform_window.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_translator.h"
#include "platform/sim/sim_window_factory.h"
#include "platform/sim/sim_workspace.h"
#include "prefs/app_state.h"
#include "prefs/localization_manager.h"
#include "support/recording_stream_controller.h"

namespace tovalo {

// Readable test failures: "{opacity 0.4, click, topLeading}".
inline void PrintTo(const PinnedOverlayState& state, std::ostream* out) {
    *out << "{opacity ";
    // An empty opacity means the overlay has no override of its own and uses the global
    // preference.
    if (state.opacity) {
        *out << *state.opacity;
    } else {
        *out << "global";
    }
    *out << ", " << rawValue(state.activationMode) << ", " << rawValue(state.buttonPosition) << "}";
}

// Every member is public so tests can reach the desktop, store, factories and manager directly.
struct PinningWorld {
    // Members are initialised in declaration order, not initialiser order: `translator` is
    // declared before `localization`, and `controllers` and `contents` before `manager`, so each
    // exists when it is used here.
    explicit PinningWorld(std::shared_ptr<DispatchRuntime> dispatch)
        : runtime(std::move(dispatch)),
          desktop(sim::SimDesktop::make(runtime)),
          store(std::make_shared<InMemoryPreferencesStore>(desktop->defaultCenter().get())),
          appState(AppState::create(*store, *desktop->defaultCenter())),
          localization(LocalizationManager::create({.store = store,
                                                    .defaultCenter = desktop->defaultCenter(),
                                                    .appState = appState,
                                                    .translator = translator,
                                                    .system = desktop->operatingSystemInfo()},
                                                   *runtime)),
          editor(desktop->launchApp("org.example.Editor", "Editor")),
          manager(PinnedWindowManager::create({.runtime = runtime,
                                               .windowFactory = desktop->windowFactory(),
                                               .screens = desktop->screens(),
                                               .workspace = desktop->workspace(),
                                               .application = desktop->application(),
                                               .defaultCenter = desktop->defaultCenter(),
                                               .appState = appState,
                                               .streamControllerFactory = controllers,
                                               .overlayContentFactory = contents,
                                               .cachedContent = [this] { return content; }})) {}

    // The window as the capture service describes it now.
    SCWindow describeWindow(WindowID windowID) const {
        // Looks up the window's current state on the simulated desktop.
        const auto state = desktop->window(windowID);
        SCWindow window;
        window.windowID = windowID;
        if (!state) {
            // A window the desktop no longer knows is described by its ID alone, with default
            // frame, title and on-screen flag.
            return window;
        }
        window.frame = state->frame;
        window.title = state->title;
        window.isOnScreen = state->isOnScreen;
        // The owner is looked up by process ID; if no such app exists, `owningApplication` keeps
        // its default value.
        if (auto owner = desktop->app(state->ownerPID)) {
            window.owningApplication = SCRunningApplication{
                owner->bundleIdentifier(), owner->localizedName(), owner->processIdentifier()};
        }
        return window;
    }

    SCDisplay describeDisplay(DisplayID displayID) const {
        SCDisplay display;
        // Scans every display; an unknown ID yields a default `SCDisplay`, and if IDs repeat the
        // last match wins.
        for (const auto& candidate : desktop->displays()) {
            if (candidate.displayID == displayID) {
                display.displayID = candidate.displayID;
                display.frame = candidate.frame;
                // Width and height are taken from the display frame's size.
                display.width = static_cast<std::uint32_t>(candidate.frame.width());
                display.height = static_cast<std::uint32_t>(candidate.frame.height());
            }
        }
        return display;
    }

    SCDisplay primaryDisplay() const { return describeDisplay(desktop->primaryDisplayID()); }

    // Opens an editor window and returns how the capture service would describe it.
    SCWindow openEditorWindow(std::optional<std::string> title, const Rect& frame) {
        // The title is optional, so a window can be opened without one.
        return describeWindow(desktop->openWindow(editor, std::move(title), frame));
    }

    // The pinned window's panel and its content; null when it is not pinned.
    std::shared_ptr<sim::SimPlatformWindow> panelOf(WindowID windowID) const {
        // Reads a snapshot of the manager's pinned-window map, so the lookup sees the map as it is
        // at this moment.
        const auto pinned = manager->pinnedWindows().get();
        auto it = pinned.find(windowID);
        // Also null when the panel is not a `SimPlatformWindow`, because of the dynamic cast.
        return it == pinned.end()
                   ? nullptr
                   : std::dynamic_pointer_cast<sim::SimPlatformWindow>(it->second.panel);
    }
    std::shared_ptr<PlaceholderOverlayContent> contentOf(WindowID windowID) const {
        auto panel = panelOf(windowID);
        // Null when the window is not pinned or its content is not a `PlaceholderOverlayContent`.
        return panel ? std::dynamic_pointer_cast<PlaceholderOverlayContent>(panel->content())
                     : nullptr;
    }

    std::shared_ptr<DispatchRuntime> runtime;
    std::shared_ptr<sim::SimDesktop> desktop;
    std::shared_ptr<InMemoryPreferencesStore> store;
    std::shared_ptr<AppState> appState;
    std::shared_ptr<sim::SimTranslator> translator = std::make_shared<sim::SimTranslator>();
    std::shared_ptr<LocalizationManager> localization;
    std::shared_ptr<sim::SimRunningApplication> editor;
    // Keeps every controller the manager asks for, so tests can inspect starts, capture state and
    // callbacks after the fact.
    std::shared_ptr<RecordingStreamControllerFactory> controllers =
        std::make_shared<RecordingStreamControllerFactory>();
    std::shared_ptr<PlaceholderOverlayContentFactory> contents =
        std::make_shared<PlaceholderOverlayContentFactory>();
    // What the manager reads as the last refresh's content; nothing until a test sets it.
    std::optional<FilteredShareableContent> content;
    // Declared last: built from everything above.
    std::shared_ptr<PinnedWindowManager> manager;
};

}  // namespace tovalo
