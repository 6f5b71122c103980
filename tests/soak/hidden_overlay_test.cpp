// Faults the simulated soak found, each pinned down on its own: an overlay made or rebuilt while
// overlays are suspended, or while its source is hidden, must come up hidden; a suspended one
// captures nothing; a new one covers its source where it is now.

#include <gtest/gtest.h>

#include "app/app_harness.h"
#include "pinning/pinned_overlay_view.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_running_application.h"
#include "prefs/app_language.h"

namespace tovalo {
namespace {

// Each test starts with one pinnable window, Notes, owned by a launched Editor application, and
// drives pinning, settling and the hidden-state checks through the helpers below.
class HiddenOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Real capture makes the simulated capture service run streams, so the checks can count
        // them per window.
        app.realCapture = true;
        app.launch();
        // Parks the pointer far outside the Notes frame at 100,100.
        app.desktop->movePointer(Point{-1000, -1000});
        editor = app.desktop->launchApp("org.example.Editor", "Editor");
        notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 600, 400});
    }
    // Runs two more simulated seconds before teardown so that work queued by the last step still
    // runs against a live harness.
    ~HiddenOverlayTest() override { app.runtime->advanceBy(seconds(2)); }

    PinnedWindowManager& manager() { return *app.root->pinnedWindowManager(); }
    // Pins Notes as if picked from a fresh list: the window's current frame, its owner's process
    // identifier, and the first display at 1440 × 900.
    void pin() {
        const auto display = app.desktop->displays().front();
        manager().present(SCWindow{notes, app.desktop->window(notes)->frame, "Notes",
                                   SCRunningApplication{"org.example.Editor", "Editor",
                                                        editor->processIdentifier()},
                                   true},
                          SCDisplay{display.displayID, display.frame, 1440, 900});
    }
    // Half a second before and after one delivered frame, so queued work runs and a running
    // capture of Notes receives a frame before anything is checked.
    void settle() {
        app.runtime->advanceBy(seconds(0.5));
        app.desktop->captureService().deliverFrame(notes);
        app.runtime->advanceBy(seconds(0.5));
    }
    // Asserts rather than expects the pin, since the lookup with at() below needs the entry to
    // exist.
    void expectHidden(const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(manager().isPinned(notes));
        const auto panel = manager().pinnedWindows().get().at(notes).panel;
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(app.desktop->captureService().runningStreamCount(notes), 0);
    }

    AppHarness app;
    std::shared_ptr<sim::SimRunningApplication> editor;
    WindowID notes = 0;
};

// Minimising hides the overlay; the language change rebuilds it, and the rebuilt overlay must keep
// that hidden state until the source is restored.
TEST_F(HiddenOverlayTest, AMinimisedSourceKeepsItsOverlayHiddenThroughALanguageChange) {
    pin();
    settle();
    app.desktop->minimize(notes);
    settle();
    expectHidden("minimised");
    // Applying a new language rebuilds the overlay panels.
    app.root->localization()->apply(AppLanguage::chinese);
    settle();
    expectHidden("rebuilt for the new language");

    // Restoring the source must bring the overlay back.
    app.desktop->restore(notes);
    settle();
    EXPECT_TRUE(manager().pinnedWindows().get().at(notes).panel->isVisible());
}

// The pin carries a frame read before the source moved, and the overlay must still land on where
// the source is now.
TEST_F(HiddenOverlayTest, APinFromAnOldListIsPlacedWhereTheSourceIsNow) {
    // The tray's list was read before the source changed size and place.
    const auto listed = app.desktop->window(notes)->frame;
    // Moves and resizes the source after its frame was read, so `listed` is stale by the time of
    // the pin.
    app.desktop->setFrame(notes, Rect{300, 200, 450, 250});
    const auto display = app.desktop->displays().front();
    manager().present(
        SCWindow{notes, listed, "Notes",
                 SCRunningApplication{"org.example.Editor", "Editor", editor->processIdentifier()},
                 true},
        SCDisplay{display.displayID, display.frame, 1440, 900});
    settle();
    // The panel frame is in screen coordinates, so the expected source rect goes through the same
    // conversion.
    EXPECT_EQ(manager().pinnedWindows().get().at(notes).panel->frame(),
              app.desktop->toScreenRect(Rect{300, 200, 450, 250}));
}

// A pin made while the screen is locked or the machine asleep (a script may pin at any time)
// must not show the window over the lock screen; it shows once the suspension ends.
struct SuspensionCase {
    // Used as the parameter name in generated test names.
    const char* name;
    // Member function pointers into SimDesktop: one starts a suspension and the other ends it.
    void (sim::SimDesktop::*begin)();
    void (sim::SimDesktop::*end)();
};

class SuspendedPinTest : public HiddenOverlayTest,
                         public ::testing::WithParamInterface<SuspensionCase> {};

// The suspension comes first; the pin and then the language rebuild both happen inside it, and
// neither may show the overlay or start a capture.
TEST_P(SuspendedPinTest, AnOverlayMadeOrRebuiltWhileSuspendedStaysHiddenUntilTheResume) {
    const auto& c = GetParam();
    ((*app.desktop).*c.begin)();
    settle();
    pin();
    settle();
    expectHidden("pinned while suspended");
    app.root->localization()->apply(AppLanguage::chinese);
    settle();
    expectHidden("rebuilt while suspended");

    ((*app.desktop).*c.end)();
    settle();
    EXPECT_TRUE(manager().pinnedWindows().get().at(notes).panel->isVisible());
    // Once the suspension ends, exactly one stream must capture the source again.
    EXPECT_EQ(app.desktop->captureService().runningStreamCount(notes), 1);
}

// Pins first and then suspends, so the changes to the source's frame arrive while the overlay is
// already hidden.
TEST_P(SuspendedPinTest, ASourceMovedOrResizedWhileSuspendedIsNotCaptured) {
    const auto& c = GetParam();
    pin();
    settle();
    ((*app.desktop).*c.begin)();
    settle();
    expectHidden("suspended");
    app.desktop->resizeWindow(notes, Size{500, 300});
    settle();
    expectHidden("resized while suspended");
    app.desktop->moveWindow(notes, 40, 20);
    settle();
    expectHidden("moved while suspended");

    ((*app.desktop).*c.end)();
    settle();
    const auto panel = manager().pinnedWindows().get().at(notes).panel;
    EXPECT_TRUE(panel->isVisible());
    // After the resume the overlay must follow the frame the source got while suspended, not the
    // one it had before.
    EXPECT_EQ(panel->frame(), app.desktop->toScreenRect(app.desktop->window(notes)->frame));
    EXPECT_EQ(app.desktop->captureService().runningStreamCount(notes), 1);
}

// Runs both suspension tests once for each of the three ways to begin and end a suspension, named
// by the case's name.
INSTANTIATE_TEST_SUITE_P(
    Suspensions, SuspendedPinTest,
    ::testing::Values(SuspensionCase{"Locked", &sim::SimDesktop::lockScreen,
                                     &sim::SimDesktop::unlockScreen},
                      SuspensionCase{"Asleep", &sim::SimDesktop::sleep, &sim::SimDesktop::wake},
                      SuspensionCase{"UserAway", &sim::SimDesktop::switchUserAway,
                                     &sim::SimDesktop::switchUserBack}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tovalo
