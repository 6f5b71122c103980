// The overlay over a pinned window, on the simulated desktop: it starts capture when first
// shown, follows, hides and shows its panel with the source, unpins when the source goes full
// screen or closes, and keeps its own settings.

#include "pinning/pinned_overlay_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/debug_log.h"
#include "pinning/overlay_world.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"

namespace tovalo {
namespace {

// Source frame most tests pin: origin (100, 100), 800 wide and 600 tall, as the later `Rect{300,
// 200, 500, 400}` case shows by yielding an overlay size of 500x400.
const Rect kNotesFrame{100, 100, 800, 600};

// Fixture giving each test a fresh `OverlayWorld`, with helpers that pin a window and drive it to
// the point where its copy is on screen.
class PinnedOverlayViewTest : public ::testing::Test {
  protected:
    // Parks the pointer well away from every window frame so no overlay sees a hover before a test
    // asks for one.
    void SetUp() override { world.desktop->movePointer(Point{-1000, -1000}); }

    // Pins "Notes", lets it settle and delivers its first frame.
    WindowID pinNotes(std::optional<PinnedOverlayState> state = std::nullopt) {
        // A null state means no restored settings, so the overlay takes opacity, activation mode
        // and button position from the global preferences.
        const WindowID id = world.pin("Notes", kNotesFrame, state);
        world.settle();
        // The first frame can only be delivered after `settle()` has shown the overlay, because
        // capture, and so the controller's callback, starts on first show.
        firstFrame(id);
        return id;
    }
    // Delivers the recording controller's first-frame callback, then settles so the fade it starts
    // completes; does nothing when there is no controller or no callback yet.
    void firstFrame(WindowID id) {
        if (auto controller = world.controllerOf(id); controller && controller->onFirstFrame) {
            controller->onFirstFrame();
        }
        world.settle();
    }
    // Number of capture starts recorded so far; dereferences the controller without a check, so
    // only call it for a window that is still pinned.
    std::size_t startsOf(WindowID id) { return world.controllerOf(id)->started.size(); }

    OverlayWorld world;
};

// Checks the capture-start and fade-in timing without `settle()`, so each stage can be observed on
// its own.
TEST_F(PinnedOverlayViewTest, CaptureStartsWhenShownAndTheCopyFadesInOnItsFirstFrame) {
    const WindowID id = world.pin("Notes", kNotesFrame);
    // Runs queued work without advancing the clock, so capture has started but the copy is still
    // at opacity 0.
    world.runtime->runUntilIdle();
    auto view = world.viewOf(id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(world.controllerOf(id)->started, std::vector<WindowID>{id});
    EXPECT_EQ(view->presentedOpacity().get(), 0.0);

    world.controllerOf(id)->onFirstFrame();
    // The fade lasts 0.12 s and presented opacity changes only when it ends: still 0 at 0.11 s, 1
    // at 0.12 s.
    world.runtime->advanceBy(seconds(0.11));
    EXPECT_EQ(view->presentedOpacity().get(), 0.0);
    world.runtime->advanceBy(seconds(0.01));
    EXPECT_EQ(view->presentedOpacity().get(), 1.0);
    EXPECT_EQ(world.panelOf(id)->frame(), world.expectedPanelFrame(id));
    EXPECT_TRUE(world.panelOf(id)->isVisible());
}

// Twenty moves 0.05 s apart keep the overlay following for a full second; each move pushes the
// capture restart back to 0.2 s after it.
TEST_F(PinnedOverlayViewTest, MovingForASecondRestartsCaptureOnceAFifthOfASecondAfterTheLastMove) {
    const WindowID id = pinNotes();
    ASSERT_EQ(startsOf(id), 1u);

    for (int step = 0; step < 20; ++step) {
        world.desktop->moveWindow(id, 5, 2);
        world.runtime->advanceBy(seconds(0.05));
    }
    // 0.05 s after the last move: following, not capturing, the copy hidden.
    auto view = world.viewOf(id);
    EXPECT_EQ(world.panelOf(id)->frame(), world.expectedPanelFrame(id));
    EXPECT_TRUE(view->isAdjustingOverlayFrame());
    EXPECT_FALSE(view->isCapturing());
    EXPECT_EQ(view->presentedOpacity().get(), 0.0);
    EXPECT_EQ(startsOf(id), 1u);

    // 0.05 + 0.14 = 0.19 s after the last move, just under the quiet period, so there is no
    // restart yet.
    world.runtime->advanceBy(seconds(0.14));
    EXPECT_EQ(startsOf(id), 1u);
    // 0.21 s after the last move the quiet period has passed, and exactly one restart happens.
    world.runtime->advanceBy(seconds(0.02));
    EXPECT_EQ(startsOf(id), 2u);
    // Two more idle seconds bring no further starts, so the restart fires once per burst of moves.
    world.runtime->advanceBy(seconds(2));
    EXPECT_EQ(startsOf(id), 2u);
    EXPECT_TRUE(view->isCapturing());
}

TEST_F(PinnedOverlayViewTest, MinimisingHidesAndStopsCaptureRestoringShowsAtTheNewFrame) {
    const WindowID id = pinNotes();
    auto panel = world.panelOf(id);

    world.desktop->minimize(id);
    world.settle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(world.controllerOf(id)->isCapturing().get());
    // Hiding leaves the panel's window level unchanged.
    EXPECT_EQ(panel->level(), WindowLevel::floating);

    // The frame changes while the window is minimised, so restoring must pick up the new frame
    // instead of the one it had before.
    world.desktop->setFrame(id, Rect{300, 200, 500, 400});
    world.desktop->restore(id);
    world.settle();
    EXPECT_TRUE(panel->isVisible());
    // The panel frame is the source frame converted to screen coordinates; the overlay itself is
    // sized to the source's 500x400.
    EXPECT_EQ(panel->frame(), world.desktop->toScreenRect(Rect{300, 200, 500, 400}));
    EXPECT_TRUE(world.controllerOf(id)->isCapturing().get());
    EXPECT_EQ(world.viewOf(id)->overlaySize(), (Size{500, 400}));
}

TEST_F(PinnedOverlayViewTest, ADesktopWithoutTheSourceHidesItAndGoingBackRestartsCapture) {
    const WindowID id = pinNotes();
    auto panel = world.panelOf(id);

    // Desktop 2 does not hold the source, so the overlay must hide and stop capture there.
    world.desktop->switchDesktop(2);
    world.settle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(world.controllerOf(id)->isCapturing().get());
    EXPECT_FALSE(world.viewOf(id)->isSourceOnActiveSpace());

    world.desktop->switchDesktop(1);
    world.settle();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(world.controllerOf(id)->isCapturing().get());
    // Returning to the source's desktop counts as a fresh capture start: one at pin time plus one
    // now.
    EXPECT_EQ(startsOf(id), 2u);
}

TEST_F(PinnedOverlayViewTest, EnteringFullScreenUnpinsAndLeavingItDoesNotPinAgain) {
    const WindowID id = pinNotes();
    auto panel = world.panelOf(id);
    auto controller = world.controllerOf(id);

    world.desktop->setFullScreen(id, true);
    world.settle();
    EXPECT_FALSE(world.manager->isPinned(id));
    EXPECT_TRUE(panel->isClosed());
    EXPECT_FALSE(controller->isCapturing().get());

    // Unpinning is final: leaving full screen neither pins again nor starts the old controller
    // again.
    world.desktop->setFullScreen(id, false);
    world.settle();
    EXPECT_FALSE(world.manager->isPinned(id));
    EXPECT_EQ(controller->started.size(), 1u);
}

// One suspend/resume scenario: `announcements` are posted in order with a settle after each;
// `visibleAfter` is the expected panel visibility and capture state; `startsAfter` counts capture
// starts including the one at pin time.
struct SuspendCase {
    const char* name;
    std::vector<const char*> announcements;
    bool visibleAfter;
    std::size_t startsAfter;
};

class OverlaySuspendTest : public PinnedOverlayViewTest,
                           public ::testing::WithParamInterface<SuspendCase> {};

TEST_P(OverlaySuspendTest, SuspendHidesResumeShowsAndAResumeAloneChangesNothing) {
    const WindowID id = pinNotes();
    const int orderOutsBefore = world.panelOf(id)->orderOutCount();
    for (const char* name : GetParam().announcements) {
        world.desktop->defaultCenter()->post(name);
        world.settle();
    }
    EXPECT_EQ(world.panelOf(id)->isVisible(), GetParam().visibleAfter);
    EXPECT_EQ(world.controllerOf(id)->isCapturing().get(), GetParam().visibleAfter);
    EXPECT_EQ(startsOf(id), GetParam().startsAfter);
    // When only a resume arrived and nothing restarted, the panel must not have been ordered out
    // at all.
    if (GetParam().visibleAfter && GetParam().startsAfter == 1) {
        EXPECT_EQ(world.panelOf(id)->orderOutCount(), orderOutsBefore);
    }
}

// Two suspends still need only one resume and cause only one restart (2 starts in all); a resume
// with no suspend before it leaves 1 start and the panel visible.
INSTANTIATE_TEST_SUITE_P(
    Announcements, OverlaySuspendTest,
    ::testing::Values(
        SuspendCase{"Suspend", {NotificationName::pinnedWindowsShouldSuspend}, false, 1},
        SuspendCase{"SuspendThenResume",
                    {NotificationName::pinnedWindowsShouldSuspend,
                     NotificationName::pinnedWindowsShouldResume},
                    true,
                    2},
        SuspendCase{"SuspendTwiceThenResume",
                    {NotificationName::pinnedWindowsShouldSuspend,
                     NotificationName::pinnedWindowsShouldSuspend,
                     NotificationName::pinnedWindowsShouldResume},
                    true,
                    2},
        SuspendCase{"ResumeAlone", {NotificationName::pinnedWindowsShouldResume}, true, 1}),
    [](const auto& testParam) { return std::string(testParam.param.name); });

// Activation mode "none" presents the copy at 0.7 opacity with mouse events passing through, and
// reports 0.7 as an explicit opacity in the overlay's state.
TEST_F(PinnedOverlayViewTest, ModeNoneStartsSeeThroughAndReportsIt) {
    world.store->setString(PreferenceKey::overlayActivationMode, "none");
    const WindowID id = pinNotes();
    auto view = world.viewOf(id);

    EXPECT_EQ(view->presentedOpacity().get(), 0.7);
    EXPECT_TRUE(world.panelOf(id)->ignoresMouseEvents());
    EXPECT_EQ(
        world.manager->overlayStates().at(id),
        (PinnedOverlayState{0.7, OverlayActivationMode::none, OverlayButtonPosition::topTrailing}));
}

// A restored per-window opacity of 0.4 is used even though the global preference says 0.9.
TEST_F(PinnedOverlayViewTest, ARestoredOverrideOpacityWinsOverTheGlobalOne) {
    world.store->setDouble(PreferenceKey::overlayOpacity, 0.9);
    const PinnedOverlayState restored{0.4, OverlayActivationMode::hover,
                                      OverlayButtonPosition::bottomLeading};
    const WindowID id = pinNotes(restored);

    EXPECT_EQ(world.viewOf(id)->presentedOpacity().get(), 0.4);
    EXPECT_EQ(world.manager->overlayStates().at(id), restored);
}

// A restored opacity in mode "none" stays at 0.5 instead of being replaced by that mode's 0.7.
TEST_F(PinnedOverlayViewTest, ARestoredOpacityInModeNoneIsKept) {
    const PinnedOverlayState restored{0.5, OverlayActivationMode::none,
                                      OverlayButtonPosition::topTrailing};
    const WindowID id = pinNotes(restored);
    EXPECT_EQ(world.viewOf(id)->presentedOpacity().get(), 0.5);
    EXPECT_EQ(world.manager->overlayStates().at(id), restored);
}

// Stored strings that name no known mode or position fall back to hover and top-trailing instead
// of failing.
TEST_F(PinnedOverlayViewTest, UnrecognisedStoredSettingsFallBackToHoverAndTopTrailing) {
    world.store->setString(PreferenceKey::overlayActivationMode, "wiggle");
    world.store->setString(PreferenceKey::overlayButtonPosition, "middle");
    const WindowID id = pinNotes();
    EXPECT_EQ(world.viewOf(id)->activationMode(), OverlayActivationMode::hover);
    EXPECT_EQ(world.viewOf(id)->buttonPosition(), OverlayButtonPosition::topTrailing);
}

// Per-window overrides show up in the manager's `overlayStates()` and in presented opacity, but
// the preferences store never gets the keys.
TEST_F(PinnedOverlayViewTest, SettingChangesAreReportedAndNeverTouchTheGlobalPreferences) {
    const WindowID id = pinNotes();
    auto view = world.viewOf(id);
    view->setOverrideOpacity(0.3);
    view->setOverrideButtonPosition(OverlayButtonPosition::bottomTrailing);
    view->setOverrideActivationMode(OverlayActivationMode::click);

    EXPECT_EQ(world.manager->overlayStates().at(id),
              (PinnedOverlayState{0.3, OverlayActivationMode::click,
                                  OverlayButtonPosition::bottomTrailing}));
    EXPECT_EQ(view->presentedOpacity().get(), 0.3);
    EXPECT_FALSE(world.store->contains(PreferenceKey::overlayOpacity));
    EXPECT_FALSE(world.store->contains(PreferenceKey::overlayActivationMode));
}

TEST_F(PinnedOverlayViewTest, ACaptureErrorFadesTheCopyOut) {
    const WindowID id = pinNotes();
    auto view = world.viewOf(id);
    // After an error, 0.08 s is enough for the copy to reach opacity 0, while the interaction
    // state stays `capturing`.
    world.controllerOf(id)->hasError().set(true);
    world.runtime->advanceBy(seconds(0.08));
    EXPECT_EQ(view->presentedOpacity().get(), 0.0);
    EXPECT_EQ(view->interactionState(), OverlayInteractionState::capturing);
}

// The first-frame fade (0.12 s) is still running when a new opacity is set at 0.05 s; its
// completion must not put 1.0 back over 0.6.
TEST_F(PinnedOverlayViewTest, AnOlderFadeFinishingLateDoesNotOverwriteANewerOpacity) {
    const WindowID id = world.pin("Notes", kNotesFrame);
    world.runtime->runUntilIdle();
    auto view = world.viewOf(id);
    world.controllerOf(id)->onFirstFrame();  // fades in over 0.12 s
    world.runtime->advanceBy(seconds(0.05));
    view->setOverrideOpacity(0.6);
    world.settle();
    EXPECT_EQ(view->presentedOpacity().get(), 0.6);
}

// ---- Bad input ----

struct OddFrameCase {
    const char* name;
    Rect frame;
    bool captures;
};

class OverlayOddFrameTest : public PinnedOverlayViewTest,
                            public ::testing::WithParamInterface<OddFrameCase> {};

// Whatever the frame, the window stays pinned and its panel sits at the expected frame; capture
// starts only where `captures` says.
TEST_P(OverlayOddFrameTest, AnOddSourceFrameNeitherCrashesNorCapturesNothing) {
    const WindowID id = world.pin("Odd", GetParam().frame);
    world.settle();
    ASSERT_TRUE(world.manager->isPinned(id));
    EXPECT_EQ(world.panelOf(id)->frame(), world.expectedPanelFrame(id));
    EXPECT_EQ(!world.controllerOf(id)->started.empty(), GetParam().captures);
}

// Zero or negative sizes start no capture, while frames far off screen in either direction still
// do.
INSTANTIATE_TEST_SUITE_P(
    Frames, OverlayOddFrameTest,
    ::testing::Values(OddFrameCase{"ZeroSize", Rect{100, 100, 0, 0}, false},
                      OddFrameCase{"NegativeWidth", Rect{100, 100, -50, 40}, false},
                      OddFrameCase{"OffEveryScreen", Rect{5000, 5000, 400, 300}, true},
                      OddFrameCase{"AboveAndLeftOfEveryScreen", Rect{-3000, -2000, 400, 300},
                                   true}),
    [](const auto& testParam) { return std::string(testParam.param.name); });

// The source closes before any settle, so before the overlay is ever placed or given a first
// frame.
TEST_F(PinnedOverlayViewTest, ASourceGoneBeforeTheOverlayIsPlacedUnpinsItQuietly) {
    const WindowID id = world.pin("Notes", kNotesFrame);
    auto controller = world.controllerOf(id);
    auto panel = world.panelOf(id);
    world.desktop->closeWindow(id);
    world.settle();
    EXPECT_FALSE(world.manager->isPinned(id));
    EXPECT_TRUE(panel->isClosed());
    EXPECT_FALSE(controller->isCapturing().get());
}

// Counts "overlay onWindowClosed" log lines: a source close plus two unpin requests, one before
// and one after settling, must yield exactly one.
TEST_F(PinnedOverlayViewTest, TheSourceClosingAndTheCloseButtonUnpinOnce) {
    std::vector<DebugLogLine> lines;
    // Collects every debug log line written while the test runs.
    ScopedDebugLogSink sink([&lines](const DebugLogLine& line) { lines.push_back(line); });
    const WindowID id = pinNotes();
    auto view = world.viewOf(id);

    world.desktop->closeWindow(id);
    view->requestUnpin();
    world.settle();
    view->requestUnpin();

    std::size_t unpins = 0;
    for (const auto& line : lines) {
        if (line.message == "overlay onWindowClosed") {
            ++unpins;
        }
    }
    EXPECT_EQ(unpins, 1u);
    EXPECT_FALSE(world.manager->isPinned(id));
}

// Closes the overlay directly, then drives every entry point it had handed out; none may change
// opacity, start capture, reopen the panel or report state.
TEST_F(PinnedOverlayViewTest, CallbacksArrivingAfterTheOverlayClosedChangeNothing) {
    const WindowID id = pinNotes();
    auto view = world.viewOf(id);
    auto controller = world.controllerOf(id);
    auto panel = world.panelOf(id);
    // Copies the callback before the close so it can still be called after the overlay is gone.
    auto firstFrameOfTheClosedOverlay = controller->onFirstFrame;
    const double opacityBefore = view->presentedOpacity().get();
    world.desktop->moveWindow(id, 40, 0);  // reported in a later turn, after the unpin

    world.manager->close(id);
    ASSERT_TRUE(view->isClosed());
    firstFrameOfTheClosedOverlay();
    controller->hasError().set(true);
    view->handlePointerHover(true);
    view->handleTap();
    view->setShowMenu(true);
    view->setOverrideOpacity(0.2);
    world.desktop->defaultCenter()->post(NotificationName::pinnedWindowsShouldResume);
    world.desktop->switchDesktop(2);
    world.settle();

    EXPECT_EQ(view->presentedOpacity().get(), opacityBefore);
    EXPECT_EQ(controller->started.size(), 1u);
    EXPECT_FALSE(controller->isCapturing().get());
    EXPECT_TRUE(panel->isClosed());
    EXPECT_TRUE(world.manager->overlayStates().empty());
}

// Everything the overlay hands out (observer, notification, capture and animation callbacks,
// timers) holds it weakly: once unpinned it is released even with work pending, and that work
// then finds nothing to act on.
TEST_F(PinnedOverlayViewTest, AnUnpinnedOverlayIsReleasedAndItsPendingWorkFindsNothing) {
    const WindowID id = pinNotes();
    auto controller = world.controllerOf(id);
    // A weak reference, so that holding it does not keep the view alive.
    std::weak_ptr<PinnedOverlayView> weakView = world.viewOf(id);
    world.viewOf(id)->setOverrideActivationMode(OverlayActivationMode::click);
    world.viewOf(id)->setOverrideOpacity(0.5);
    // In click mode a tap starts a reveal, which leaves timers and fades pending at the close.
    world.viewOf(id)->handleTap();         // a reveal with its step timer and fades running
    world.desktop->moveWindow(id, 40, 0);  // a move to follow and a frame to settle
    world.desktop->switchDesktop(2);       // a desktop check with its rechecks
    auto firstFrameOfTheGoneOverlay = controller->onFirstFrame;
    const std::size_t startsBefore = controller->started.size();

    world.manager->close(id);
    // The view is freed at once on close, even though its timers, moves and desktop rechecks are
    // still queued.
    EXPECT_TRUE(weakView.expired());
    firstFrameOfTheGoneOverlay();
    controller->hasError().set(true);
    world.desktop->defaultCenter()->post(NotificationName::pinnedWindowsShouldSuspend);
    // Runs a full second of pending timers and callbacks; none of them may bring the view back or
    // start capture.
    world.runtime->advanceBy(seconds(1));
    world.settle();

    EXPECT_TRUE(weakView.expired());
    EXPECT_EQ(controller->started.size(), startsBefore);
}

// A language change replaces the view with a new one; the old one is closed, the override opacity
// carries over, and capture starts again.
TEST_F(PinnedOverlayViewTest, ALanguageChangeRebuildsTheOverlayWhichCapturesAgainWithItsSettings) {
    const WindowID id = pinNotes();
    world.viewOf(id)->setOverrideOpacity(0.5);
    auto before = world.viewOf(id);

    world.desktop->defaultCenter()->post(NotificationName::languagePreferenceDidChange);
    world.settle();

    auto after = world.viewOf(id);
    ASSERT_NE(after, before);
    EXPECT_TRUE(before->isClosed());
    EXPECT_EQ(after->overrideOpacity(), 0.5);
    EXPECT_TRUE(after->isCapturing());
    EXPECT_TRUE(world.controllerOf(id)->isCapturing().get());
}

}  // namespace
}  // namespace tovalo
