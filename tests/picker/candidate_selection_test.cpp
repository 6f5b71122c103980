// Which window the picker offers and what a click on it does: front-to-back hit test over the
// window server's list, the nearest-window fallback, ignore lists, exclusions, pinned windows,
// the empty states, and the HUD shielding what lies beneath it.

#include <gtest/gtest.h>

#include <chrono>

#include "picker_world.h"

namespace tovalo {
namespace {

using std::chrono::milliseconds;

// candidateAt moves the simulated pointer and reads the controller's current candidate, keeping
// only its window ID.
class CandidateSelectionTest : public ::testing::Test {
  protected:
    // Screen coordinates of a window-server point on the 900-point-high primary display.
    static Point screenPoint(double x, double windowServerY) {
        // Screen y counts up from the bottom and window-server y down from the top: window-server
        // (150, 150) is screen (150, 750).
        return Point{x, 900 - windowServerY};
    }

    // Gives nullopt when the controller has no candidate for that point.
    std::optional<WindowID> candidateAt(Point point) {
        world.move(point);
        auto candidate = world.controller->currentCandidate();
        return candidate ? std::optional(candidate->window.windowID) : std::nullopt;
    }

    PickerWorld world;
};

TEST_F(CandidateSelectionTest, TheFrontmostOfferedWindowUnderThePointerIsOffered) {
    const WindowID back = world.open(world.editor, "Back", Rect{100, 100, 600, 400});
    const WindowID front = world.open(world.editor, "Front", Rect{300, 200, 300, 200});
    // Not offered (a utility's panel): never hides what lies beneath it.
    const WindowID utility = world.open(world.editor, "Palette", Rect{350, 250, 100, 100},
                                        PickerWorld::Offer::notOffered);
    world.desktop->raise(utility);
    world.start();

    // The raised palette is not offered, so its centre, inside Front (window-server 300..600 by
    // 200..400), resolves to Front.
    EXPECT_EQ(candidateAt(world.centreOf(utility)), front);
    // Window-server (150, 150) lies only inside Back (100..700 by 100..500).
    EXPECT_EQ(candidateAt(screenPoint(150, 150)), back);
    world.desktop->raise(back);
    // Past the 100 ms list cache, so the new stacking with Back on top is read and Back now wins
    // over Front.
    world.runtime->advanceBy(milliseconds(100));
    EXPECT_EQ(candidateAt(world.centreOf(front)), back);
}

TEST_F(CandidateSelectionTest, EntriesThatAreNotNormalVisibleWindowsArePassedOver) {
    const WindowID below = world.open(world.editor, "Below", Rect{100, 100, 600, 400});
    struct Case {
        const char* name;
        void (*spoil)(sim::SimDesktop&, WindowID);
    };
    // A window on a non-zero layer or at alpha 0.01 is skipped, so the window beneath is offered;
    // each case cancels and closes its window, leaving only Below for the next.
    const Case cases[] = {
        {"raised layer", [](sim::SimDesktop& d, WindowID id) { d.setLayer(id, 3); }},
        {"transparent", [](sim::SimDesktop& d, WindowID id) { d.setAlpha(id, 0.01); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowID above = world.open(world.editor, "Above", Rect{200, 200, 200, 200});
        c.spoil(*world.desktop, above);
        world.start();
        EXPECT_EQ(candidateAt(world.centreOf(above)), below);
        world.controller->cancelSelection(SelectionCancelReason::programmatic);
        world.desktop->closeWindow(above);
    }
}

TEST_F(CandidateSelectionTest, ThePickersOwnSurfacesAreNeverCandidates) {
    const WindowID notes = world.open(world.editor, "Notes", Rect{100, 100, 400, 300});
    world.start();
    // The capture surface is a normal-layer window of this program covering the whole screen,
    // in front of everything; even offered, it must be passed over.
    const WindowID surface = world.open().front()->windowID();
    // The surface is put first in the content list under another application and marked offered;
    // its ID is the picker's own, and it is still passed over.
    world.content->windows.insert(
        world.content->windows.begin(),
        SCWindow{surface, Rect{0, 0, 1440, 900}, "Selection",
                 SCRunningApplication{"org.example.Other", "Other", 1}, true});
    EXPECT_EQ(candidateAt(world.centreOf(notes)), notes);
}

TEST_F(CandidateSelectionTest, NearestWindowFallbackReachesUpTo159Points) {
    // Window-server x 100..500; the pointer left of it on a level with its middle.
    const WindowID notes = world.open(world.editor, "Notes", Rect{100, 300, 400, 200});
    world.start();
    struct Case {
        double gap;
        bool offered;
    };
    // Notes starts at window-server x 100 and its middle is y 400; gaps of 0.5 and 159 points
    // reach it, 160 and 300 do not. Each step first advances 150 ms, past the list cache.
    for (const Case& c : {Case{0.5, true}, Case{159, true}, Case{160, false}, Case{300, false}}) {
        SCOPED_TRACE(c.gap);
        world.runtime->advanceBy(milliseconds(150));
        EXPECT_EQ(candidateAt(screenPoint(100 - c.gap, 400)),
                  c.offered ? std::optional(notes) : std::nullopt);
    }
    // After the last, unreached point no candidate remains, so the HUD shows the neutral prompt.
    EXPECT_EQ(world.hud().title.text, "Select a window");
}

TEST_F(CandidateSelectionTest, AtEqualDistanceTheSmallerWindowWinsThenTheEarlierOne) {
    // Both 50 points from x = 400: the large one to the left, the small one to the right.
    const WindowID large = world.open(world.editor, "Large", Rect{50, 300, 300, 300});
    const WindowID small = world.open(world.editor, "Small", Rect{450, 300, 100, 100});
    const WindowID twin = world.open(world.editor, "Twin", Rect{450, 300, 100, 100});
    world.start();

    // Large's right edge (350) and Small's left edge (450) are both 50 from x 400; Small, 100 by
    // 100 against 300 by 300, wins, and Small and Twin tie on size too, with Small, opened first,
    // winning.
    EXPECT_EQ(candidateAt(screenPoint(400, 350)), small);
    world.desktop->closeWindow(small);
    // Removes Small's content entry, the second one opened, so content and desktop agree before
    // the list is refreshed.
    world.content->windows.erase(world.content->windows.begin() + 1);
    world.runtime->advanceBy(milliseconds(150));
    EXPECT_EQ(candidateAt(screenPoint(400, 350)), twin);
    EXPECT_NE(large, twin);
}

TEST_F(CandidateSelectionTest, TheWindowListIsCachedForATenthOfASecond) {
    const WindowID notes = world.open(world.editor, "Notes", Rect{100, 100, 400, 300});
    world.start();
    const int afterStart = world.desktop->windowServer()->queryCount();

    // Moves within 99 ms reuse the list read at start; at 100 ms the next move queries the window
    // server exactly once more.
    world.move(world.centreOf(notes));
    world.move(Point{200, 200});
    world.runtime->advanceBy(milliseconds(99));
    world.move(world.centreOf(notes));
    EXPECT_EQ(world.desktop->windowServer()->queryCount(), afterStart);

    world.runtime->advanceBy(milliseconds(1));
    world.move(world.centreOf(notes));
    EXPECT_EQ(world.desktop->windowServer()->queryCount(), afterStart + 1);
}

TEST_F(CandidateSelectionTest, AnUnreadableWindowListFallsBackToTheContentsWindows) {
    const WindowID notes = world.open(world.editor, "Notes", Rect{100, 100, 400, 300});
    world.start();
    // Passing the cache makes the next move query the window server, and that query is the one
    // made to fail.
    world.runtime->advanceBy(milliseconds(150));
    world.desktop->windowServer()->failNextQuery();
    EXPECT_EQ(candidateAt(world.centreOf(notes)), notes);
}

TEST_F(CandidateSelectionTest, TheDisplayIsTheScreensOrTheFirstAndWithoutOneNothingIsOffered) {
    const WindowID notes = world.open(world.editor, "Notes", Rect{100, 100, 400, 300});
    const SCDisplay elsewhere{999, Rect{5000, 0, 800, 600}, 800, 600};
    // The far display comes first in the list; the candidate still gets the primary display
    // because that one matches the screen.
    world.content->displays.insert(world.content->displays.begin(), elsewhere);
    world.start();
    world.move(world.centreOf(notes));
    ASSERT_TRUE(world.controller->currentCandidate().has_value());
    EXPECT_EQ(world.controller->currentCandidate()->display.displayID,
              world.desktop->primaryDisplayID());

    // No display matches the screen: the first one.
    world.content->displays = {elsewhere};
    world.move(world.centreOf(notes));
    ASSERT_TRUE(world.controller->currentCandidate().has_value());
    EXPECT_EQ(world.controller->currentCandidate()->display.displayID, 999U);

    // With no displays at all nothing is offered, and a click leaves the selection running.
    world.content->displays.clear();
    EXPECT_EQ(candidateAt(world.centreOf(notes)), std::nullopt);
    world.click(world.centreOf(notes));
    EXPECT_TRUE(world.controller->isSelecting());
}

TEST_F(CandidateSelectionTest, ClickPinsAnOfferedWindowOnItsDisplay) {
    const WindowID notes = world.open(world.editor, "Notes", Rect{100, 100, 400, 300});
    world.start();
    world.click(world.centreOf(notes));

    // A click on an offered window gives exactly one SelectionPin, on the primary display, and
    // ends the selection.
    ASSERT_EQ(world.results.size(), 1U);
    const auto& pin = std::get<SelectionPin>(world.results[0]);
    EXPECT_EQ(pin.window.windowID, notes);
    EXPECT_EQ(pin.display.displayID, world.desktop->primaryDisplayID());
    EXPECT_FALSE(world.controller->isSelecting());
}

TEST_F(CandidateSelectionTest, ClickOnNothingKeepsTheSelectionGoing) {
    world.open(world.editor, "Notes", Rect{100, 100, 100, 100});
    world.start();
    // Screen (1300, 100) is window-server y 800, over 1000 points right of Notes, beyond the
    // 159-point reach, so no window is offered.
    world.click(Point{1300, 100});
    EXPECT_TRUE(world.controller->isSelecting());
    EXPECT_EQ(world.outcomes(), 0);
}

TEST_F(CandidateSelectionTest, AnExcludedWindowIsShownButAClickOnItIsIgnored) {
    world.open(world.editor, "Notes", Rect{600, 100, 400, 300});
    auto vault = world.desktop->launchApp("org.example.Vault", "Vault");
    const WindowID secret =
        world.open(vault, "Secrets", Rect{100, 100, 400, 300}, PickerWorld::Offer::excluded);
    world.start();
    // The excluded window is the candidate, shown with a grey outline and HUD text saying why, but
    // the click produces no outcome.
    world.click(world.centreOf(secret));

    EXPECT_TRUE(world.controller->isSelecting());
    EXPECT_EQ(world.outcomes(), 0);
    EXPECT_EQ(world.hud().title.text, "This app is excluded");
    EXPECT_EQ(world.hud().subtitle.text, "Manage exclusions in Settings · Press Esc to exit");
    EXPECT_EQ(world.surfaces->openOutlineSurface()->state().stroke,
              (RgbaColor{0.52, 0.52, 0.52, 0.85}));
    // Even when the click reaches the controller directly.
    world.controller->commitSelection();
    EXPECT_TRUE(world.controller->isSelecting());
}

TEST_F(CandidateSelectionTest, APinnedWindowIsUnpinnedEvenWhenExcludedOrIgnored) {
    auto vault = world.desktop->launchApp("org.example.Vault", "Vault");
    auto nameless = world.desktop->launchApp("", "Helper");
    struct Case {
        const char* name;
        std::shared_ptr<sim::SimRunningApplication> app;
        std::string title;
        PickerWorld::Offer offer;
    };
    // A pinned window is offered for unpinning although it is excluded, carries the ignored title,
    // or belongs to an application with an empty identifier.
    const Case cases[] = {
        // The only offered window, so every offered window is excluded: still unpinnable.
        {"excluded", vault, "Secrets", PickerWorld::Offer::excluded},
        {"ignored title", world.editor, "Control Center", PickerWorld::Offer::offered},
        {"no identifier", nameless, "Helper", PickerWorld::Offer::offered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.results.clear();
        const WindowID id = world.open(c.app, c.title, Rect{100, 100, 400, 300}, c.offer);
        world.desktop->raise(id);
        world.pinned->ids = {id};
        world.start();
        world.runtime->advanceBy(milliseconds(150));
        world.move(world.centreOf(id));
        EXPECT_EQ(world.hud().title.text, "Unpin Window");
        EXPECT_EQ(world.hud().subtitle.text, "Click to unpin this window · Press Esc to exit");
        world.click(world.centreOf(id));

        ASSERT_EQ(world.results.size(), 1U);
        EXPECT_EQ(std::get<SelectionUnpin>(world.results[0]).window.windowID, id);
        world.desktop->closeWindow(id);
        // Drops this case's content entry, appended last by open, so each case starts with the
        // same list.
        world.content->windows.pop_back();
    }
}

TEST_F(CandidateSelectionTest, IgnoredWindowsAreNeverOfferedUnlessPinned) {
    auto nameless = world.desktop->launchApp("", "Helper");
    world.open(world.editor, "Notes", Rect{900, 100, 300, 300});
    const WindowID centre = world.open(world.editor, "Control Center", Rect{100, 100, 300, 300});
    const WindowID helper = world.open(nameless, "Helper", Rect{450, 100, 300, 300});
    world.start();

    // The ignored windows give no candidate, a hidden outline and the neutral prompt; Notes
    // exists, so this is not the empty state.
    for (WindowID id : {centre, helper}) {
        EXPECT_EQ(candidateAt(world.centreOf(id)), std::nullopt);
        EXPECT_EQ(world.hud().title.text, "Select a window");
        EXPECT_EQ(world.surfaces->openOutlineSurface()->state().alpha, 0);
        world.click(world.centreOf(id));
        EXPECT_TRUE(world.controller->isSelecting());
    }
}

TEST_F(CandidateSelectionTest, EmptyStatesTellWhetherAnyWindowCanBePicked) {
    auto vault = world.desktop->launchApp("org.example.Vault", "Vault");
    const WindowID secret =
        world.open(vault, "Secrets", Rect{100, 100, 400, 300}, PickerWorld::Offer::excluded);
    world.start();

    // Every offered window excluded: nothing to pick, not even the excluded one.
    EXPECT_EQ(candidateAt(world.centreOf(secret)), std::nullopt);
    EXPECT_EQ(world.hud().title.text, "No windows available");
    EXPECT_EQ(world.hud().subtitle.text, "Open a window to pin · Press Esc to exit");

    // With no shareable content at all the HUD shows the same empty state.
    world.content.reset();
    world.move(Point{10, 10});
    EXPECT_EQ(world.hud().title.text, "No windows available");

    world.content = PickerShareableContent{};
    world.refreshDisplays();
    world.open(world.editor, "Notes", Rect{900, 500, 100, 100});
    // Screen (10, 890) is window-server (10, 10), far from Notes, so no candidate, yet a pickable
    // window exists, so the neutral prompt shows with no app name or divider.
    world.move(Point{10, 890});
    EXPECT_EQ(world.hud().title.text, "Select a window");
    EXPECT_EQ(world.hud().subtitle.text, "Click a window to pin or unpin · Press Esc to exit");
    EXPECT_TRUE(world.hud().appName.isHidden);
    EXPECT_TRUE(world.hud().isDividerHidden);
}

TEST_F(CandidateSelectionTest, TheHudShieldsTheWindowBeneathIt) {
    // A window under the HUD's spot near the top of the screen.
    const WindowID top = world.open(world.editor, "Top", Rect{0, 30, 1440, 400});
    world.start();
    // Top spans the full width from window-server y 30 to 430; screen y 700 is window-server y
    // 200, inside it.
    EXPECT_EQ(candidateAt(Point{100, 700}), top);

    const Point onHud = world.hudCentre();
    // Over the HUD no candidate is offered even though Top lies beneath, and pressing the surface
    // there picks nothing.
    EXPECT_EQ(candidateAt(onHud), std::nullopt);
    EXPECT_EQ(world.hud().title.text, "Select a window");
    world.open().front()->press(onHud);
    EXPECT_TRUE(world.controller->isSelecting());
    EXPECT_EQ(world.outcomes(), 0);
}

TEST_F(CandidateSelectionTest, TheHudDescribesTheCandidate) {
    // An application name of only spaces falls back to the application identifier in the HUD.
    auto nameless = world.desktop->launchApp("org.example.nameless", "  ");
    struct Case {
        const char* name;
        std::shared_ptr<sim::SimRunningApplication> app;
        std::optional<std::string> title;
        std::string appName;
        std::optional<std::string> windowTitle;
    };
    const std::string title48(48, 'x');
    const std::string title49(49, 'y');
    // A title equal to the application name is hidden; 48 characters are shown whole, while 49 are
    // cut to 48 plus an ellipsis.
    const Case cases[] = {
        {"plain", world.editor, "Notes", "Editor", "Notes"},
        {"title equals the application", world.editor, "Editor", "Editor", std::nullopt},
        {"48 characters", world.editor, title48, "Editor", title48},
        {"49 characters", world.editor, title49, "Editor", std::string(48, 'y') + "\u2026"},
        {"no application name", nameless, "Doc", "org.example.nameless", "Doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowID id = world.open(c.app, c.title, Rect{100, 300, 400, 300});
        world.start();
        world.move(world.centreOf(id));
        const auto& hud = world.hud();
        EXPECT_EQ(hud.title.text, "Pin Window");
        EXPECT_EQ(hud.subtitle.text, "Click to pin this window · Press Esc to exit");
        EXPECT_EQ(hud.appName.text, c.appName);
        EXPECT_FALSE(hud.appName.isHidden);
        EXPECT_EQ(hud.windowTitle.isHidden, !c.windowTitle.has_value());
        EXPECT_EQ(hud.windowTitle.text, c.windowTitle.value_or(""));
        EXPECT_FALSE(hud.isAppIconHidden);
        world.controller->cancelSelection(SelectionCancelReason::programmatic);
        world.desktop->closeWindow(id);
        world.content->windows.pop_back();
    }
}

TEST_F(CandidateSelectionTest, TextsFollowTheInterfaceLanguage) {
    // Only "Pin Window" has a zh-Hans translation here, so the zh-Hans title is checked on the
    // first candidate.
    world.translator->addTranslation("zh-Hans", "SelectionInfoOverlay", "Pin Window", "固定窗口");
    world.translator->setLanguage("zh-Hans");
    const WindowID notes = world.open(world.editor, "Notes", Rect{100, 100, 400, 300});
    const WindowID draft = world.open(world.editor, "Draft", Rect{600, 100, 400, 300});
    world.start();
    world.move(world.centreOf(notes));
    EXPECT_EQ(world.hud().title.text, "固定窗口");

    // Switched while a selection runs: the next state the picker shows is in the new language.
    world.translator->setLanguage("en");
    // The window title is shown as is, while the HUD title follows the language switched back
    // mid-selection.
    world.move(world.centreOf(draft));
    EXPECT_EQ(world.hud().windowTitle.text, "Draft");
    EXPECT_EQ(world.hud().title.text, "Pin Window");
}

}  // namespace
}  // namespace tovalo
