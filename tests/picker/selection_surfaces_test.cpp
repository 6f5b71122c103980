// What the surfaces show: the same HUD texts on every screen with the hole only on the screen
// holding the window, the outline around it, the HUD's layout arithmetic, and its animations on
// virtual time.

#include <gtest/gtest.h>

#include <chrono>

#include "picker/hud_layout.h"
#include "picker_world.h"

namespace tovalo {
namespace {

using std::chrono::milliseconds;

TEST(SelectionSurfacesTest, TwoScreensShowTheSameTextsAndOnlyTheOwningScreenHasTheHole) {
    PickerWorld world;
    const DisplayID second = world.desktop->addDisplay(Rect{1440, 0, 1280, 800});
    world.refreshDisplays();
    const WindowID left = world.open(world.editor, "Left", Rect{100, 100, 400, 300});
    const WindowID right = world.open(world.editor, "Right", Rect{1600, 100, 400, 300});
    world.start();
    ASSERT_EQ(world.open().size(), 2U);

    struct Case {
        WindowID window;
        std::size_t owner;
        DisplayID display;
    };
    for (const Case& c :
         {Case{left, 0, world.desktop->primaryDisplayID()}, Case{right, 1, second}}) {
        SCOPED_TRACE(c.owner);
        world.move(world.centreOf(c.window));
        const auto& owner = world.open()[c.owner]->state();
        const auto& other = world.open()[1 - c.owner]->state();
        EXPECT_EQ(owner.hud.title.text, other.hud.title.text);
        EXPECT_EQ(owner.hud.subtitle.text, other.hud.subtitle.text);
        EXPECT_EQ(owner.hud.appName.text, other.hud.appName.text);
        EXPECT_EQ(owner.hud.windowTitle.text, other.hud.windowTitle.text);
        ASSERT_TRUE(owner.hole.has_value());
        EXPECT_FALSE(other.hole.has_value());
        // The hole in the owning surface's own coordinates.
        const auto& screen = world.open()[c.owner]->screen().frame;
        const Rect frame = world.desktop->toScreenRect(world.desktop->window(c.window)->frame);
        EXPECT_EQ(*owner.hole, frame.offsetBy(-screen.minX(), -screen.minY()));
        EXPECT_EQ(owner.dimColor, (RgbaColor{0, 0, 0, 0.35}));
        EXPECT_EQ(owner.holeCornerRadius, 12);
    }
    world.click(world.centreOf(right));
    ASSERT_EQ(world.results.size(), 1U);
    EXPECT_EQ(std::get<SelectionPin>(world.results[0]).display.displayID, second);
}

TEST(SelectionSurfacesTest, TheOutlineSurroundsTheCandidate) {
    PickerWorld world;
    const WindowID notes = world.open(world.editor, "Notes", Rect{100, 100, 400, 300});
    world.start();
    world.move(world.centreOf(notes));

    const auto outline = world.surfaces->openOutlineSurface()->state();
    const Rect frame = world.desktop->toScreenRect(world.desktop->window(notes)->frame);
    EXPECT_EQ(outline.frame, frame.insetBy(-6, -6));
    EXPECT_EQ(outline.outlineRect, Rect(3.5, 3.5, 405, 305));
    EXPECT_EQ(outline.alpha, 1);
    EXPECT_EQ(outline.lineWidth, 1.5);
    EXPECT_EQ(outline.cornerRadius, 12);
    EXPECT_EQ(outline.stroke, (RgbaColor{0, 122 / 255.0, 1, 0.7}));

    world.move(Point{1400, 20});
    EXPECT_EQ(world.surfaces->openOutlineSurface()->state().alpha, 0);
}

TEST(SelectionSurfacesTest, HudLayoutKeepsItsWidthAndMargins) {
    // Line heights of the simulated fonts: 19 (15 pt), 15 (12 pt), 17 (13 pt).
    struct Case {
        double screenWidth;
        double expectedWidth;
        double expectedX;
    };
    for (const Case& c : {Case{1440, 360, 540}, Case{392, 360, 16}, Case{300, 268, 16}}) {
        SCOPED_TRACE(c.screenWidth);
        const HudLayout layout = layoutHud(HudLayoutInput{
            .bounds = Size{c.screenWidth, 900},
            .titleLine = 19,
            .subtitleLine = 15,
            .appNameLine = 17,
            .windowTitleLine = 17,
            .shouldShowAppDetails = true,
            .detailHasContent = true,
            .showsIcon = true,
        });
        // 14 + 19 + 6 + 15 + 27 + max(17 + 2 + 17, 28) + 14
        EXPECT_EQ(layout.panel, Rect(c.expectedX, 900 - 66 - 131, c.expectedWidth, 131));
        EXPECT_EQ(layout.title, Rect(20, 131 - 14 - 19, c.expectedWidth - 40 - 30, 19));
        EXPECT_EQ(layout.subtitle, Rect(20, 98 - 6 - 15, c.expectedWidth - 70, 15));
        EXPECT_EQ(layout.divider, Rect(20, 77 - 13, c.expectedWidth - 40, 1));
        EXPECT_EQ(layout.icon, Rect(20, 14 + 4, 28, 28));
        EXPECT_EQ(layout.appName, Rect(58, 14 + 36 - 17, c.expectedWidth - 40 - 38, 17));
        EXPECT_EQ(layout.windowTitle, Rect(58, 33 - 2 - 17, c.expectedWidth - 78, 17));
        EXPECT_EQ(layout.closeButton, Rect(c.expectedWidth - 38, 131 - 32, 18, 18));
    }
}

TEST(SelectionSurfacesTest, HudWithoutDetailsIsOnlyTheHeadline) {
    const HudLayout layout = layoutHud(HudLayoutInput{
        .bounds = Size{1440, 900},
        .titleLine = 19,
        .subtitleLine = 15,
        .appNameLine = 17,
        .windowTitleLine = 17,
    });
    EXPECT_EQ(layout.panel.height(), 14 + 19 + 6 + 15 + 14);
    EXPECT_EQ(layout.divider, Rect());
    EXPECT_EQ(layout.icon, Rect());
    EXPECT_EQ(layout.appName, Rect());
}

TEST(SelectionSurfacesTest, HudFadesAndSpringsInOnVirtualTime) {
    PickerWorld world;
    world.start();
    const auto& surface = *world.open().front();
    EXPECT_EQ(surface.state().hud.opacity, 0);
    EXPECT_NEAR(surface.state().hud.scale, 0.94, 1e-9);

    world.runtime->advanceBy(milliseconds(100));
    const double early = surface.state().hud.opacity;
    EXPECT_GT(early, 0.3);
    EXPECT_LT(early, 1);
    EXPECT_GT(surface.state().hud.scale, 0.94);

    world.runtime->advanceBy(milliseconds(300));
    EXPECT_EQ(surface.state().hud.opacity, 1);
    EXPECT_EQ(surface.state().hud.scale, 1);
    // At rest, no more frames are drawn.
    const int states = surface.stateCount();
    world.runtime->advanceBy(milliseconds(500));
    EXPECT_EQ(surface.stateCount(), states);
}

TEST(SelectionSurfacesTest, EndingWhileFadingInFadesOutFromTheCurrentOpacity) {
    PickerWorld world;
    world.start();
    world.runtime->advanceBy(milliseconds(50));
    auto surface = world.open().front();
    const double reached = surface->state().hud.opacity;
    ASSERT_GT(reached, 0);
    ASSERT_LT(reached, 1);

    world.controller->cancelSelection(SelectionCancelReason::programmatic);
    // The fade-out starts where the fade-in got to (a little further than the last frame drawn),
    // and the spring is dropped.
    const double fadeStart = surface->state().hud.opacity;
    EXPECT_GE(fadeStart, reached);
    EXPECT_LT(fadeStart, 1);
    EXPECT_EQ(surface->state().hud.scale, 1);
    world.runtime->advanceBy(milliseconds(50));
    EXPECT_LT(surface->state().hud.opacity, fadeStart);
    world.runtime->advanceBy(milliseconds(150));
    EXPECT_TRUE(surface->isClosed());
}

TEST(SelectionSurfacesTest, CloseButtonTintsWhileThePointerIsOverIt) {
    PickerWorld world;
    world.start();
    world.runtime->advanceBy(milliseconds(400));
    const auto& surface = *world.open().front();
    EXPECT_EQ(surface.state().hud.closeButtonTint, (RgbaColor{1, 1, 1, 0.5}));
    EXPECT_EQ(surface.state().hud.closeButtonIconName, "xmark.circle.fill");

    const Rect panel = surface.state().hud.panelFrame;
    const Rect button = surface.state().hud.closeButtonFrame;
    world.move(Point{panel.minX() + button.midX(), panel.minY() + button.midY()});
    world.runtime->advanceBy(milliseconds(200));
    EXPECT_EQ(surface.state().hud.closeButtonTint, (RgbaColor{1, 1, 1, 0.9}));

    world.move(Point{10, 10});
    world.runtime->advanceBy(milliseconds(200));
    EXPECT_EQ(surface.state().hud.closeButtonTint, (RgbaColor{1, 1, 1, 0.5}));
}

}  // namespace
}  // namespace tovalo
