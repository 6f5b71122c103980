// How a selection starts and ends: callbacks exactly once and never after the end, Escape from
// either path, the close button, surfaces and keyboard released, old panels fading while a new
// selection runs.

#include <gtest/gtest.h>

#include <chrono>

#include "picker_world.h"
#include "platform/system_notifications.h"

namespace tovalo {
namespace {

using std::chrono::milliseconds;

class SelectionLifecycleTest : public ::testing::Test {
  protected:
    SelectionLifecycleTest() {
        notes = world.open(world.editor, "Notes", Rect{100, 100, 400, 300});
    }

    PickerWorld world;
    WindowID notes = 0;
};

TEST_F(SelectionLifecycleTest, StartShowsOnePanelPerScreenAndCapturesInput) {
    world.start();

    EXPECT_TRUE(world.controller->isSelecting());
    EXPECT_EQ(world.mainWindowCloses, 1);
    EXPECT_TRUE(world.surfaces->isInputCaptured());
    ASSERT_EQ(world.open().size(), 1U);
    EXPECT_TRUE(world.open()[0]->isShown());
    EXPECT_TRUE(world.open()[0]->isKey());
    ASSERT_NE(world.surfaces->openOutlineSurface(), nullptr);
    EXPECT_EQ(world.controller->overlayWindowIDs(),
              (std::set<WindowID>{world.open()[0]->windowID(),
                                  world.surfaces->openOutlineSurface()->windowID()}));
    // The HUD appears at once, fading in.
    EXPECT_FALSE(world.hud().isHidden);
}

TEST_F(SelectionLifecycleTest, SecondStartKeepsTheFirstCallbacks) {
    world.start();
    int secondCalls = 0;
    world.controller->startSelection([&](const SelectionResult&) { ++secondCalls; },
                                     [&](SelectionCancelReason) { ++secondCalls; });

    EXPECT_EQ(world.surfaces->captureSurfaces().size(), 1U);
    EXPECT_EQ(world.surfaces->inputCaptureCount(), 1);
    world.click(world.centreOf(notes));

    EXPECT_EQ(secondCalls, 0);
    ASSERT_EQ(world.results.size(), 1U);
    EXPECT_EQ(std::get<SelectionPin>(world.results[0]).window.windowID, notes);
}

TEST_F(SelectionLifecycleTest, EscapeEndsTheSelectionExactlyOnceWhicheverPathDeliversIt) {
    struct Case {
        const char* name;
        bool fromSurface;
    };
    for (const Case& c : {Case{"surface key", true}, Case{"keyboard capture", false}}) {
        SCOPED_TRACE(c.name);
        world.cancels.clear();
        world.start();
        auto surface = world.open().front();
        if (c.fromSurface) {
            surface->pressEscape();
        } else {
            world.surfaces->typeEscapeOnKeyboard();
        }
        // A late duplicate from the other path finds no selection.
        surface->pressEscape();
        world.surfaces->typeEscapeOnKeyboard();
        world.runtime->advanceBy(milliseconds(500));

        EXPECT_EQ(world.cancels, std::vector{SelectionCancelReason::escKey});
        EXPECT_FALSE(world.controller->isSelecting());
        EXPECT_FALSE(world.surfaces->isInputCaptured());
    }
    EXPECT_TRUE(world.results.empty());
}

TEST_F(SelectionLifecycleTest, CloseButtonCancelsAndAClickElsewhereOnTheHudDoesNothing) {
    world.start();
    const auto& surface = *world.open().front();
    const Rect panel = world.hud().panelFrame;
    const Rect button = world.hud().closeButtonFrame;

    world.click(Point{panel.minX() + 30, panel.minY() + 5});
    EXPECT_TRUE(world.controller->isSelecting());
    EXPECT_EQ(world.outcomes(), 0);

    world.click(Point{surface.screen().frame.minX() + panel.minX() + button.midX(),
                      surface.screen().frame.minY() + panel.minY() + button.midY()});
    EXPECT_EQ(world.cancels, std::vector{SelectionCancelReason::closeButton});
    EXPECT_TRUE(world.results.empty());
}

TEST_F(SelectionLifecycleTest, CallbacksNeverRunAfterTheEnd) {
    world.start();
    world.controller->cancelSelection(SelectionCancelReason::programmatic);
    EXPECT_EQ(world.cancels, std::vector{SelectionCancelReason::programmatic});

    // Clicks, Escape and cancels after the end reach nobody, also from the fading panel.
    auto fading = world.surfaces->captureSurfaces().front();
    fading->press(world.centreOf(notes));
    fading->pressEscape();
    world.controller->commitSelection();
    world.controller->cancelSelection(SelectionCancelReason::escKey);
    world.runtime->advanceBy(milliseconds(500));

    EXPECT_EQ(world.outcomes(), 1);
}

TEST_F(SelectionLifecycleTest, ACallbackSeesAFinishedSelectionAndMayStartANewOne) {
    bool selectingInCallback = true;
    world.controller->startSelection([](const SelectionResult&) {},
                                     [&](SelectionCancelReason) {
                                         selectingInCallback = world.controller->isSelecting();
                                         world.start();
                                     });
    world.open().front()->pressEscape();

    EXPECT_FALSE(selectingInCallback);
    EXPECT_TRUE(world.controller->isSelecting());
    EXPECT_TRUE(world.surfaces->isInputCaptured());
}

TEST_F(SelectionLifecycleTest, EndingFadesTheHudThenClosesThePanels) {
    world.start();
    world.runtime->advanceBy(milliseconds(400));
    auto panel = world.surfaces->captureSurfaces().front();
    auto outline = world.surfaces->outlineSurfaces().front();
    EXPECT_DOUBLE_EQ(panel->state().hud.opacity, 1);

    world.open().front()->pressEscape();
    EXPECT_TRUE(outline->isClosed());
    EXPECT_FALSE(world.surfaces->isInputCaptured());
    EXPECT_FALSE(panel->isClosed());

    world.runtime->advanceBy(milliseconds(100));
    EXPECT_GT(panel->state().hud.opacity, 0);
    EXPECT_LT(panel->state().hud.opacity, 1);
    EXPECT_FALSE(panel->isClosed());

    world.runtime->advanceBy(milliseconds(100));
    EXPECT_TRUE(panel->isClosed());
    EXPECT_EQ(panel->closeCount(), 1);
    EXPECT_TRUE(panel->state().hud.isHidden);
    EXPECT_FALSE(world.desktop->window(panel->windowID()).has_value());
}

TEST_F(SelectionLifecycleTest, ANewSelectionRunsWhileTheOldPanelsFade) {
    world.start();
    world.open().front()->pressEscape();
    auto old = world.surfaces->captureSurfaces().front();

    world.start();
    auto fresh = world.surfaces->captureSurfaces().back();
    ASSERT_NE(old, fresh);
    EXPECT_FALSE(old->isClosed());
    EXPECT_EQ(world.controller->overlayWindowIDs().count(old->windowID()), 0U);

    // The fading panel's input does not reach the new selection.
    old->press(world.centreOf(notes));
    EXPECT_TRUE(world.controller->isSelecting());
    EXPECT_TRUE(world.results.empty());

    world.runtime->advanceBy(milliseconds(250));
    EXPECT_TRUE(old->isClosed());
    EXPECT_FALSE(fresh->isClosed());
    EXPECT_FALSE(fresh->state().hud.isHidden);

    world.click(world.centreOf(notes));
    ASSERT_EQ(world.results.size(), 1U);
    EXPECT_EQ(std::get<SelectionPin>(world.results[0]).window.windowID, notes);
}

TEST_F(SelectionLifecycleTest, BecomingActiveBringsThePickerBackToTheFront) {
    world.start();
    const WindowID other = world.open(world.editor, "Other", Rect{0, 0, 200, 200});
    world.desktop->raise(other);
    world.desktop->defaultCenter()->post(SystemNotification::applicationDidBecomeActive);
    world.runtime->runUntilIdle();

    const auto front = world.desktop->windowsFrontToBack();
    ASSERT_GE(front.size(), 2U);
    EXPECT_EQ(front[0].windowID, world.surfaces->openOutlineSurface()->windowID());
    EXPECT_EQ(front[1].windowID, world.open().front()->windowID());
}

TEST_F(SelectionLifecycleTest, DestroyingTheControllerClosesEverythingWithoutCallbacks) {
    world.start();
    world.controller.reset();

    EXPECT_TRUE(world.surfaces->openCaptureSurfaces().empty());
    EXPECT_EQ(world.surfaces->openOutlineSurface(), nullptr);
    EXPECT_FALSE(world.surfaces->isInputCaptured());
    world.runtime->advanceBy(milliseconds(500));
    EXPECT_EQ(world.outcomes(), 0);
}

}  // namespace
}  // namespace tovalo
