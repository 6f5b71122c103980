// The main window on the simulated desktop, through the whole program: where it opens, how it
// comes back, what happens to copies on other desktops, what closing keeps and releases, the
// tab bar's analytics and the theme applied live.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_harness.h"
#include "app/main_window_manager.h"
#include "base/geometry.h"
#include "prefs/preference_key.h"
#include "screens/main_view.h"

namespace tovalo {
namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    // The flag is set before any test calls launch, since each test launches the harness itself.
    MainWindowTest() { app.realMainWindow = true; }

    MainWindowManager& manager() const { return *app.root->mainWindowManager(); }
    std::vector<std::shared_ptr<sim::SimMainWindow>> openWindows() const {
        return app.mainWindowHost->openWindows();
    }
    // Fails the expectation unless exactly one window is open, yet still returns the first of
    // several. It returns null when none is open, so callers must check before dereferencing.
    std::shared_ptr<sim::SimMainWindow> onlyWindow() const {
        auto windows = openWindows();
        EXPECT_EQ(windows.size(), 1u);
        return windows.empty() ? nullptr : windows.front();
    }
    // Returns null when there is no window or when its content is not a MainView.
    std::shared_ptr<MainView> view() const {
        auto window = onlyWindow();
        return window ? std::dynamic_pointer_cast<MainView>(window->content()) : nullptr;
    }
    // Keeps everything the simulated analytics client recorded under exactly this name, in
    // recorded order.
    std::vector<sim::TrackedEvent> events(const std::string& name) const {
        std::vector<sim::TrackedEvent> matching;
        for (const auto& event : app.analyticsClient->events()) {
            if (event.name == name) {
                matching.push_back(event);
            }
        }
        return matching;
    }
    std::vector<sim::TrackedEvent> shownEvents() const { return events("App - Main Window Shown"); }
    // The frame comes back as the string the store holds, in the "{{x, y}, {w, h}}" form checked
    // below.
    std::optional<std::string> storedFrame() const {
        return app.store->stringValue(PreferenceKey::mainWindowFrame);
    }

    AppHarness app;
};

TEST_F(MainWindowTest, FirstLaunchOpensTheWindowOnTheMainScreenAboveTheMiddle) {
    app.launch();

    auto window = onlyWindow();
    ASSERT_TRUE(window);
    // 1440 × 900: ((1440 − 800) × 0.5, (900 − 600) × 0.6), bottom-left origin.
    EXPECT_EQ(window->frame(), (Rect{320, 180, 800, 600}));
    EXPECT_EQ(window->title(), "Tovalo");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->minimumContentSize(), (Size{480, 300}));
    EXPECT_TRUE(view());
    EXPECT_EQ(app.desktop->application()->activationPolicy(), ActivationPolicy::regular);
    EXPECT_TRUE(manager().isMainWindowVisible());

    // A newly created window reports its content size along with source "created"; re-showing an
    // existing window later reports only the source.
    const auto shown = shownEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].properties,
              (ValueMap{{"source", "created"}, {"width", 800.0}, {"height", 600.0}}));
}

TEST_F(MainWindowTest, ShowingAnOpenWindowBringsTheSameOneForwardAndRefreshesThumbnails) {
    app.launch();
    auto window = onlyWindow();
    // The trigger is captured before hiding so the comparison below shows that showing replaced it
    // with a new value.
    const Uuid forceBefore = app.root->appState()->forceSnapshotRefreshTrigger().get();
    // orderOut hides the window without closing it, so showing must bring back this very object.
    window->orderOut();

    app.delegate().showMainWindow();
    app.runtime->runUntilIdle();

    EXPECT_EQ(onlyWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(app.root->appState()->forceSnapshotRefreshTrigger().get(), forceBefore);
    ASSERT_EQ(shownEvents().size(), 2u);
    EXPECT_EQ(shownEvents()[1].properties, (ValueMap{{"source", "existing"}}));
}

TEST_F(MainWindowTest, ClosingStoresTheFrameReleasesTheViewAndReopeningUsesIt) {
    app.launch();
    auto window = onlyWindow();
    window->setFrame(Rect{100, 50, 900, 700}, true);
    std::weak_ptr<MainView> firstView = view();
    ASSERT_FALSE(firstView.expired());

    // The runtime is drained before the checks so that any work queued by closing has run.
    window->clickCloseButton();
    app.runtime->runUntilIdle();

    EXPECT_TRUE(window->isClosed());
    // The weak pointer expiring shows that nothing else still owns the first view once its window
    // closes.
    EXPECT_TRUE(firstView.expired());
    EXPECT_EQ(storedFrame(), "{{100, 50}, {900, 700}}");
    // With no main window open the program drops to the accessory policy; showing the window again
    // returns it to regular.
    EXPECT_EQ(app.desktop->application()->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(manager().isMainWindowVisible());

    app.delegate().showMainWindow();
    app.runtime->runUntilIdle();

    auto reopened = onlyWindow();
    ASSERT_TRUE(reopened);
    // Reopening builds a new window object, which starts at the stored frame.
    EXPECT_NE(reopened, window);
    EXPECT_EQ(reopened->frame(), (Rect{100, 50, 900, 700}));
    EXPECT_EQ(app.desktop->application()->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(shownEvents().back().properties,
              (ValueMap{{"source", "created"}, {"width", 900.0}, {"height", 700.0}}));
}

TEST_F(MainWindowTest, AStoredFrameThatCannotBeUsedOpensAtTheFirstTimePlace) {
    // Each unusable value gets its own harness, because the frame must be in the store before
    // launch reads it. The values cover an unparsable string, a zero size, a rectangle off every
    // screen and a negative width.
    for (const char* stored : {"not a rectangle", "{{0, 0}, {0, 0}}", "{{4000, 3000}, {800, 600}}",
                               "{{100, 100}, {-800, 600}}"}) {
        SCOPED_TRACE(stored);
        AppHarness fresh;
        fresh.realMainWindow = true;
        fresh.store->setString(PreferenceKey::mainWindowFrame, stored);
        fresh.launch();
        auto windows = fresh.mainWindowHost->openWindows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]->frame(), (Rect{320, 180, 800, 600}));
    }
}

TEST_F(MainWindowTest, AWindowLeftOnAnotherDesktopIsReplacedByOneOnTheCurrentDesktop) {
    app.launch();
    auto first = onlyWindow();
    first->setFrame(Rect{200, 100, 820, 640}, true);
    // After the switch the first window is on an inactive desktop. Showing must close it, empty
    // its content and open a replacement at its frame.
    app.desktop->switchDesktop(2);
    EXPECT_FALSE(first->isOnActiveDesktop());

    app.delegate().showMainWindow();
    app.runtime->runUntilIdle();

    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(first->content());
    auto second = onlyWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isOnActiveDesktop());
    // It opens where the one it replaces was.
    EXPECT_EQ(second->frame(), (Rect{200, 100, 820, 640}));
    EXPECT_EQ(app.desktop->application()->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(manager().mainWindow(), second);
    EXPECT_EQ(shownEvents().back().properties.at("source"), Value("created"));
}

TEST_F(MainWindowTest, AWindowOnEveryDesktopIsReused) {
    app.launch();
    auto window = onlyWindow();
    // The test relies on desktop 0 putting the window on every desktop, so after switching to
    // desktop 3 the same window is shown again.
    app.desktop->moveToDesktop(window->windowNumber(), 0);
    app.desktop->switchDesktop(3);

    app.delegate().showMainWindow();
    app.runtime->runUntilIdle();

    EXPECT_EQ(onlyWindow(), window);
    EXPECT_EQ(shownEvents().back().properties.at("source"), Value("existing"));
}

TEST_F(MainWindowTest, WhenOneOfTwoMainWindowsBecomesKeyTheOtherIsClosed) {
    app.launch();
    auto first = onlyWindow();
    // A second window, as a race of two launches could leave.
    auto second = app.mainWindowHost->makeMainWindow(Rect{10, 10, 600, 400}, "Tovalo");
    // Making the second window key is what closes the first and empties its content, after which
    // the manager holds the second.
    second->makeKeyAndOrderFront();
    app.runtime->runUntilIdle();

    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(first->content());
    EXPECT_FALSE(second->isClosed());
    EXPECT_EQ(manager().mainWindow(), second);

    // Closing the adopted one ends the regular presence.
    second->close();
    EXPECT_EQ(app.desktop->application()->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(manager().mainWindow());
}

TEST_F(MainWindowTest, AWindowClosedWithoutAskingStillKeepsItsFrameAndLetsGoOfItsView) {
    app.launch();
    auto window = onlyWindow();
    window->setFrame(Rect{30, 40, 700, 500}, true);
    std::weak_ptr<MainView> shownView = view();

    // Whatever closes windows by their title (a pin from the thumbnails) closes it plainly.
    for (const auto& own : app.desktop->application()->windows()) {
        if (own->title() == "Tovalo") {
            own->close();
        }
    }

    EXPECT_TRUE(window->isClosed());
    EXPECT_TRUE(shownView.expired());
    EXPECT_EQ(storedFrame(), "{{30, 40}, {700, 500}}");
    EXPECT_EQ(app.desktop->application()->activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(MainWindowTest, ClosingForASelectionActivatesTheProgramInsteadOfHidingIt) {
    app.launch();
    auto window = onlyWindow();
    // Counting activation calls shows that a close for a selection activates the program exactly
    // once and keeps the regular policy.
    const auto activationsBefore = app.desktop->application()->activationCalls().size();

    EXPECT_TRUE(manager().closeMainWindowForSelection());

    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(app.desktop->application()->activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(app.desktop->application()->activationCalls().size(), activationsBefore + 1);
    // A second call returns false because no main window is left to close.
    EXPECT_FALSE(manager().closeMainWindowForSelection());
}

TEST_F(MainWindowTest, ChoosingATabSendsOneEventPerRealChangeAndTheChoiceOutlivesTheWindow) {
    app.launch();
    auto shown = view();
    ASSERT_TRUE(shown);

    shown->tabBar().select(TabBarType::generalSettings);
    // Selecting the already selected tab sends no event, which is why three selections yield two
    // events.
    shown->tabBar().select(TabBarType::generalSettings);
    shown->tabBar().select(TabBarType::about);

    const auto tabEvents = events("Navigation - Tab Selected");
    ASSERT_EQ(tabEvents.size(), 2u);
    // Each event carries the new tab and the previous one as their raw names.
    EXPECT_EQ(tabEvents[0].properties,
              (ValueMap{{"tab", "general_settings"}, {"previous_tab", "window_snapshot"}}));
    EXPECT_EQ(tabEvents[1].properties,
              (ValueMap{{"tab", "about"}, {"previous_tab", "general_settings"}}));
    EXPECT_EQ(shown->state().get().selectedTab, TabBarType::about);

    // The close is not drained before showing again. The new view still starts on about, so the
    // selection is kept outside the closed view.
    onlyWindow()->clickCloseButton();
    app.delegate().showMainWindow();
    app.runtime->runUntilIdle();

    auto reopened = view();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, shown);
    EXPECT_EQ(reopened->state().get().selectedTab, TabBarType::about);
    EXPECT_EQ(reopened->tabBar().selectedTab(), TabBarType::about);
}

TEST_F(MainWindowTest, SwitchingTheAppearanceRepaintsTheOpenWindow) {
    app.launch();
    auto window = onlyWindow();
    ASSERT_TRUE(window->look());
    EXPECT_FALSE(window->look()->isDark);

    app.store->setString(PreferenceKey::appTheme, "dark");
    app.runtime->runUntilIdle();
    ASSERT_TRUE(window->look());
    EXPECT_TRUE(window->look()->isDark);
    // The colour component is compared exactly as a fraction of 255, here and after switching back
    // to light.
    EXPECT_DOUBLE_EQ(window->look()->red, 34.0 / 255.0);
    EXPECT_EQ(view()->state().get().look.appearance, Appearance::dark);

    // With the choice set to system the desktop appearance decides, so flipping it to dark and
    // back to light repaints the window each time.
    app.store->setString(PreferenceKey::appTheme, "system");
    app.desktop->setAppearanceDark(true);
    app.runtime->runUntilIdle();
    EXPECT_TRUE(window->look()->isDark);

    app.desktop->setAppearanceDark(false);
    app.runtime->runUntilIdle();
    EXPECT_FALSE(window->look()->isDark);
    EXPECT_DOUBLE_EQ(window->look()->red, 246.0 / 255.0);
}

TEST_F(MainWindowTest, ReopeningFromTheTrayAndTheShortcutShowsTheClosedWindow) {
    app.launch();
    onlyWindow()->clickCloseButton();
    ASSERT_TRUE(openWindows().empty());

    // Called with false after the close, the delegate must return true and, once the runtime
    // drains, open a window again.
    EXPECT_TRUE(app.delegate().applicationShouldHandleReopen(false));
    app.runtime->runUntilIdle();

    EXPECT_EQ(openWindows().size(), 1u);
}

}  // namespace
}  // namespace tovalo
