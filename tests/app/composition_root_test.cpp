// The composition root: one object graph whose parts share the same instances, built without
// starting anything, and safe to take apart while a component still holds a telemetry facade.

#include "app/composition_root.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app_harness.h"
#include "pinning/pinned_overlay_view.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_selection_surfaces.h"
#include "platform/sim/sim_video_layer.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"

namespace tovalo {
namespace {

TEST(CompositionRootTest, ThePartsShareTheRootsInstances) {
    AppHarness app;
    // Builds the graph without launch(), so nothing has been started when the shared instances are
    // compared.
    app.build();
    const CompositionRoot& root = *app.root;

    // The language the manager applies is the state the root exposes.
    root.localization()->apply(AppLanguage::chinese);
    EXPECT_EQ(root.appState()->preferredLanguage().get(), AppLanguage::chinese);

    // The delegate starts the root's telemetry and identifies with the root's device identifier.
    app.delegate().prepareApplication();
    app.delegate().applicationWillFinishLaunching();
    app.delegate().applicationDidFinishLaunching();
    EXPECT_TRUE(root.analytics()->isConfigured());
    EXPECT_TRUE(root.errorReporter()->isStarted());
    EXPECT_EQ(root.analytics()->currentDistinctID(), root.deviceIDProvider()->deviceID());
}

TEST(CompositionRootTest,
     WithoutAnUpdateControllerTheLaunchKeepsTheUpdateDefaultsAndChecksTheFeed) {
    class CountingChecker final : public UpdateChecker {
      public:
        void checkForUpdates() override { ++interactive; }
        void checkForUpdatesInBackground() override { ++background; }
        int interactive = 0;
        int background = 0;
    };
    struct Case {
        bool withFeed;
        int interactiveChecks;
    };
    // With a feed, one interactive check is expected. Without one, updateChecker stays null and no
    // check can happen.
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        AppHarness app;
        auto checker = std::make_shared<CountingChecker>();
        // Makes the root build its own update steps instead of the recording controller.
        app.realUpdates = true;
        if (c.withFeed) {
            app.updateChecker = checker;
        }
        app.launch();
        // The first launch: checks on, downloads off, and the interactive check when a feed
        // exists.
        EXPECT_EQ(app.store->boolValue(PreferenceKey::updatesHasLaunchedBefore), true);
        EXPECT_TRUE(app.root->updateSettings()->automaticallyChecksForUpdates());
        EXPECT_FALSE(app.root->updateSettings()->automaticallyDownloadsUpdates());
        EXPECT_EQ(app.root->updateSettings()->hasUpdateFeed(), c.withFeed);
        EXPECT_EQ(checker->interactive, c.interactiveChecks);
        // The launch never runs the background check, whether or not a feed exists.
        EXPECT_EQ(checker->background, 0);
    }
}

TEST(CompositionRootTest, APinnedWindowGetsALiveOverlayWhenNoOverlayFactoryIsGiven) {
    AppHarness app;
    app.launch();
    auto editor = app.desktop->launchApp("org.example.Editor", "Editor");
    const Rect frame{100, 100, 800, 600};
    const WindowID id = app.desktop->openWindow(editor, "Notes", frame);
    const auto display = app.desktop->displays().front();
    // components() passes no overlay factory, so the root must build a PinnedOverlayView itself.
    // realCapture is false, so streams come from the recording factory.
    app.root->pinnedWindowManager()->present(
        SCWindow{id, frame, "Notes",
                 SCRunningApplication{"org.example.Editor", "Editor", editor->processIdentifier()},
                 true},
        SCDisplay{display.displayID, display.frame, 1440, 900});
    // Advancing virtual time lets the presentation work queued on the runtime run before the
    // checks below.
    app.runtime->advanceBy(seconds(1));

    const auto entry = app.root->pinnedWindowManager()->pinnedWindows().get().at(id);
    const auto view = std::dynamic_pointer_cast<PinnedOverlayView>(entry.panel->content());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(entry.panel->frame(), app.desktop->toScreenRect(frame));
    EXPECT_TRUE(entry.panel->isVisible());
    // Exactly one stream controller must have been made, and it must have been started for this
    // window only.
    ASSERT_EQ(app.streamControllers->made.size(), 1u);
    EXPECT_EQ(app.streamControllers->made.front()->started, std::vector<WindowID>{id});
    EXPECT_TRUE(view->isCapturing());
}

TEST(CompositionRootTest, APinnedWindowIsMirroredLiveThroughTheRealCaptureEngine) {
    AppHarness app;
    // Set before launch() so the root builds the real capture engine over the simulated capture
    // service and video layers.
    app.realCapture = true;
    app.launch();
    auto editor = app.desktop->launchApp("org.example.Editor", "Editor");
    const Rect frame{100, 100, 800, 600};
    const WindowID id = app.desktop->openWindow(editor, "Notes", frame);
    const auto display = app.desktop->displays().front();
    auto& manager = *app.root->pinnedWindowManager();
    manager.present(
        SCWindow{id, frame, "Notes",
                 SCRunningApplication{"org.example.Editor", "Editor", editor->processIdentifier()},
                 true},
        SCDisplay{display.displayID, display.frame, 1440, 900});
    app.runtime->advanceBy(seconds(1));
    // A frame is delivered only after the stream is running, then time advances again so the frame
    // reaches the layer.
    app.desktop->captureService().deliverFrame(id);
    app.runtime->advanceBy(seconds(1));

    ASSERT_EQ(app.videoLayers->made().size(), 1u);
    const auto& layer = *app.videoLayers->made().front();
    ASSERT_NE(layer.shownFrame(), nullptr);
    // The overlay's own size at the display's scale.
    EXPECT_EQ(layer.shownFrame()->width(), 1600u);
    EXPECT_EQ(layer.callsOffMainThread(), 0);
    EXPECT_EQ(app.desktop->captureService().runningStreamCount(id), 1);
    EXPECT_EQ(manager.cachedSnapshots().count(id), 1u);
    const auto view = std::dynamic_pointer_cast<PinnedOverlayView>(
        manager.pinnedWindows().get().at(id).panel->content());
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->presentedOpacity().get(), 1.0);

    // Closing must stop the stream, unregister the controller and drop the cached snapshot, all
    // within one second of virtual time.
    manager.close(id);
    app.runtime->advanceBy(seconds(1));
    EXPECT_EQ(app.desktop->captureService().activeStreamCount(id), 0);
    EXPECT_EQ(app.root->streamRegistry()->registeredController(id), nullptr);
    EXPECT_EQ(manager.cachedSnapshots().count(id), 0u);
}

TEST(CompositionRootTest, ThePickerOffersTheProvidersWindowsAndKnowsThePinnedOnes) {
    AppHarness app;
    app.launch();
    auto editor = app.desktop->launchApp("org.example.Editor", "Editor");
    const Rect frame{100, 100, 800, 600};
    const WindowID id = app.desktop->openWindow(editor, "Notes", frame);
    // Refreshes the provider's window list and runs the queue, so the picker can offer the new
    // window.
    app.root->captureContextProvider()->refreshContent(
        [](const std::optional<FilteredShareableContent>&, bool) {});
    app.runtime->runUntilIdle();
    const Rect onScreen = app.desktop->toScreenRect(frame);
    const Point centre{onScreen.midX(), onScreen.midY()};

    std::vector<SelectionResult> results;
    // Starts a selection and clicks the centre of the window's on-screen rectangle on the newest
    // capture surface. It can be called again to pick the same spot twice.
    auto pick = [&] {
        app.root->windowSelection()->startSelection(
            [&](const SelectionResult& result) { results.push_back(result); },
            [](SelectionCancelReason) {});
        auto surface = app.selectionSurfaces->openCaptureSurfaces().back();
        surface->movePointer(centre);
        surface->press(centre);
    };
    pick();
    ASSERT_EQ(results.size(), 1u);
    const auto& pin = std::get<SelectionPin>(results[0]);
    EXPECT_EQ(pin.window.windowID, id);

    // After the window is pinned, the same click must give an unpin result instead of a pin.
    app.root->pinnedWindowManager()->present(pin.window, pin.display);
    app.runtime->advanceBy(seconds(1));
    pick();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(std::get<SelectionUnpin>(results[1]).window.windowID, id);
}

TEST(CompositionRootTest, ATelemetryFacadeOutlivingTheRootStillReachesItsClient) {
    AppHarness app;
    app.launch();
    const std::shared_ptr<ErrorReporter> reporter = app.root->errorReporter();
    const std::shared_ptr<DeviceIDProvider> deviceIDs = app.root->deviceIDProvider();

    // The facades are held by shared_ptr, so they outlive the root and must still reach the
    // harness's clients.
    app.root.reset();
    reporter->capture("after the root", ReportLevel::warning, std::nullopt,
                      {{"operation", "Test.afterRoot"}});
    // The device identifier is still produced after the root is gone, with the expected 22
    // characters.
    EXPECT_EQ(deviceIDs->deviceID().size(), 22u);

    // The report passed through the journaling client into the simulated one even though the root
    // was already destroyed.
    ASSERT_EQ(app.errorClient->reports().size(), 1u);
    EXPECT_EQ(app.errorClient->reports().front().message, "after the root");
}

}  // namespace
}  // namespace tovalo
