// The `tovalo` executable, and the program's composition root in use. Until the desktop backend
// exists this is a headless demo: the real object graph (the same CompositionRoot the tests
// build) runs against the simulated desktop on virtual time, with the real preferences file,
// machine id and hashing. It opens two simulated windows, pins one, locks and unlocks the
// screen, quits, and narrates what the program did. Nothing is sent anywhere.

#include <cstdio>
#include <memory>
#include <string>

#include "app/composition_root.h"
#include "base/manual_dispatch_runtime.h"
#include "capture/window_stream_controller_factory.h"
#include "platform/linux/machine_id_identity.h"
#include "platform/linux/openssl_hasher.h"
#include "platform/linux/terminate_handler_hooks.h"
#include "platform/posix/file_preferences_store.h"
#include "platform/posix/xdg_paths.h"
#include "platform/sim/sim_accessibility_service.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_application.h"
#include "platform/sim/sim_bundle_info.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_desktop_appearance.h"
#include "platform/sim/sim_error_reporting_client.h"
#include "platform/sim/sim_operating_system_info.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_symbol_lookup.h"
#include "platform/sim/sim_text_metrics.h"
#include "platform/sim/sim_video_layer.h"
#include "platform/sim/sim_window_factory.h"
#include "platform/sim/sim_window_server.h"
#include "platform/sim/sim_workspace.h"
#include "prefs/notification_name.h"
#include "prefs/preferences.h"

namespace {

using namespace tovalo;

// Prints one narration line to standard output with its line break; the missing-directory failure
// in main goes to standard error instead.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
}

std::string describe(const Rect& r) {
    return rectToString(r);
}

}  // namespace

// Exits with 0 after a full run, 1 when there is no configuration directory or no shareable
// content, and 2 when the final preference save reports failure.
int main() {
    const XdgPaths paths(XdgPaths::processEnvironment());
    const auto configDir = paths.tovaloConfigDir();
    // Without a directory there is nowhere to keep preferences.json, so the demo stops before
    // building anything.
    if (!configDir) {
        std::fputs("tovalo: no home directory and no XDG_CONFIG_HOME; cannot keep settings\n",
                   stderr);
        return 1;
    }

    // One runtime is shared by the desktop, the store's clock and the video layers, so a single
    // virtual clock and main queue drive them all; queued work runs only when runUntilIdle or
    // advanceBy is called below.
    auto runtime = ManualDispatchRuntime::make();
    auto desktop = sim::SimDesktop::make(runtime);
    auto store = std::make_shared<FilePreferencesStore>(
        *configDir + "/preferences.json", desktop->defaultCenter().get(), runtime->clock());
    auto analytics = std::make_shared<sim::SimAnalyticsClient>();
    auto errors = std::make_shared<sim::SimErrorReportingClient>();

    // Most ports come from the simulated desktop or simulated clients; preferences, hashing,
    // hardware identity and the terminate hooks use the POSIX and Linux implementations.
    PlatformPorts ports;
    ports.runtime = runtime;
    ports.defaultCenter = desktop->defaultCenter();
    ports.workspaceCenter = desktop->workspaceCenter();
    ports.distributedCenter = desktop->distributedCenter();
    ports.preferences = store;
    ports.windowServer = desktop->windowServer();
    ports.screens = desktop->screens();
    ports.windowFactory = desktop->windowFactory();
    ports.workspace = desktop->workspace();
    ports.application = desktop->application();
    ports.bundleInfo = desktop->bundleInfo();
    ports.operatingSystem = desktop->operatingSystemInfo();
    ports.desktopAppearance = desktop->appearance();
    ports.symbolLookup = std::make_shared<sim::SimSymbolLookup>();
    ports.translator = std::make_shared<EnglishTranslator>();
    ports.textMetrics = std::make_shared<sim::SimTextMetrics>();
    ports.captureService = desktop->sharedCaptureService();
    ports.videoLayerFactory = std::make_shared<sim::SimVideoLayerFactory>(runtime);
    ports.accessibility = desktop->sharedAccessibilityService();
    ports.errorReportingClient = errors;
    ports.analyticsClient = analytics;
    ports.hasher = std::make_shared<OpenSslHasher>();
    ports.hardwareIdentity = std::make_shared<MachineIdIdentity>();
    ports.uncaughtExceptionHooks = std::make_shared<TerminateHandlerHooks>();
    ports.errorReportingDsn = "https://00000000000000000000000000000000@reports.invalid/0";
    ports.analyticsToken = "00000000000000000000000000000000";

    AppComponents components;

    say("Tovalo headless demo (the X11 desktop backend is not built yet; this runs the real");
    say("program logic against a simulated desktop on virtual time)");
    say("  settings file: " + store->path());

    auto root = std::make_unique<CompositionRoot>(ports, components);
    std::vector<ObserverToken> watchers;
    // Observers are attached before launch so suspend and resume posts from any later step are
    // narrated; their tokens are held in watchers for the rest of the run.
    for (const char* name : {NotificationName::pinnedWindowsShouldSuspend,
                             NotificationName::pinnedWindowsShouldResume}) {
        watchers.push_back(desktop->defaultCenter()->addObserver(
            name, [](const Notification& n) { say("  posted \"" + n.name + "\""); }));
    }

    auto& delegate = *root->appDelegate();
    // The launch callbacks run in application order, then the queue is drained so any analytics
    // events they scheduled exist before they are printed.
    delegate.prepareApplication();
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    runtime->runUntilIdle();
    for (const auto& event : analytics->events()) {
        say("  analytics \"" + event.name + "\" " + Value(event.properties).debugDescription());
    }
    say("  interface language: " +
        std::string(rawValue(root->appState()->preferredLanguage().get())));

    auto editor = desktop->launchApp("org.example.Editor", "Editor");
    const WindowID notes = desktop->openWindow(editor, "Notes", Rect{120, 80, 800, 600});
    desktop->openWindow(editor, "Drafts", Rect{400, 200, 640, 480});
    say("opened two Editor windows; pinning \"Notes\"");

    std::optional<SCShareableContent> content;
    // The completion may be queued on the runtime, so the queue is drained before content is
    // checked; a result other than SCShareableContent leaves content empty.
    desktop->captureService().getShareableContent(true, true, [&](ShareableContentResult result) {
        if (auto* found = std::get_if<SCShareableContent>(&result)) {
            content = *found;
        }
    });
    runtime->runUntilIdle();
    if (!content || content->displays.empty()) {
        say("  no shareable content; stopping");
        return 1;
    }
    // Only the entry whose id matches the Notes window is pinned, on the first listed display;
    // Drafts stays unpinned.
    for (const auto& window : content->windows) {
        if (window.windowID == notes) {
            root->pinnedWindowManager()->present(window, content->displays.front());
        }
    }
    // Moves virtual time forward 100 ms, so delayed work runs as well as work already due before
    // the pinned overlays are read.
    runtime->advanceBy(milliseconds(100));
    // Prints each pinned entry with its panel's title and frame, one line per entry.
    for (const auto& [id, entry] : root->pinnedWindowManager()->pinnedWindows().get()) {
        say("  pinned window " + std::to_string(id) + ": overlay \"" + entry.panel->title() +
            "\" at " + describe(entry.panel->frame()) + " (screen coordinates), level floating");
    }

    say("locking and unlocking the screen");
    // Each change is drained on its own, so a post caused by locking is printed before unlocking
    // runs.
    desktop->lockScreen();
    runtime->runUntilIdle();
    desktop->unlockScreen();
    runtime->runUntilIdle();

    say("quitting");
    // The termination callback's queued work is drained before counting, so the count shows what
    // teardown left pinned.
    delegate.applicationWillTerminate();
    runtime->runUntilIdle();
    say("  pinned windows left: " +
        std::to_string(root->pinnedWindowManager()->pinnedWindows().get().size()));
    // Watchers are dropped first, then the root is destroyed, and the save runs last; a failed
    // save gives exit code 2.
    watchers.clear();
    root.reset();
    return store->synchronize() ? 0 : 2;
}
