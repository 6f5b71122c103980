/*
 * Each test opens simulated windows, may pin some through the manager, then calls appear() so the
 * page shows and its first load finishes. It then drives taps, applies, display switches, refresh
 * triggers and notifications. Checks read the view's published state, the manager's pinned set and
 * the recorded analytics events. Time moves only through the manual runtime, so every check
 * follows an explicit settle, runUntilIdle or advanceBy. TearDown runs finish, which releases the
 * view and model and drains their late work while the simulated desktop still exists.
 */
#include "app/window_snapshot_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/window_snapshot_world.h"
#include "prefs/notification_name.h"
#include "telemetry/analytics_event.h"

namespace tovalo {
namespace {

using namespace std::chrono_literals;

// The fixture inherits the world's members, so tests use view, world, runtime, commands and the
// helpers without qualification.
class WindowSnapshotViewTest : public ::testing::Test, protected WindowSnapshotWorld {
  protected:
    void TearDown() override { finish(); }
};

// The pairs fit (available − 60) / 4 with a floor of zero: 460 gives 400 / 4 = 100, 900 gives 210,
// and 61 gives 0.25. Below that, 60, 20 and 0 all give 0, so a narrow area never yields a negative
// width.
TEST(WindowSnapshotCardWidthTest, FourColumnsShareWhatIsLeftOfTheMarginsAndSpacing) {
    const std::vector<std::pair<double, double>> cases = {{460, 100}, {900, 210}, {61, 0.25},
                                                          {60, 0},    {20, 0},    {0, 0}};
    for (const auto& [available, expected] : cases) {
        EXPECT_DOUBLE_EQ(WindowSnapshotView::cardWidth(available), expected) << available;
    }
}

TEST_F(WindowSnapshotViewTest, AppearingLoadsThePrimaryDisplayWithPinnedCardsMarked) {
    const auto notes = open("Notes", Rect{100, 100, 800, 600});
    const auto todo = open("Todo", Rect{300, 200, 400, 300});
    pin(todo, world.primaryDisplay());
    appear();

    // state() holds the latest published state; get() copies it once so every check below reads
    // the same snapshot.
    const auto state = view->state().get();
    EXPECT_FALSE(state.needsPermissions);
    EXPECT_TRUE(state.hasSelectedDisplay);
    EXPECT_FALSE(state.showsDisplaySelector);
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Notes", "Todo"}));
    EXPECT_EQ(markedTitles(), std::vector<std::string>{"Todo"});
    EXPECT_EQ(state.statusText, "Pinned: 1 · Selected: 1 · Total: 2");
    EXPECT_TRUE(state.showsUnpinAll);
    EXPECT_FALSE(state.showsEmptyState);
    EXPECT_TRUE(state.hasLoadedOnce);
    EXPECT_FALSE(state.isLoading);
    EXPECT_FALSE(state.isRefreshing);
    ASSERT_EQ(state.displays.size(), 1u);
    // The label combines the 1-based position with the world's displayName callback, which names
    // display 1 "Built-in".
    EXPECT_EQ(state.displays.front().label, "Display 1: Built-in");
    EXPECT_TRUE(state.displays.front().isSelected);
    // Appearing selects the primary display, and that choice is recorded once as a display-changed
    // event.
    const auto changed = events(AnalyticsEvent::windowSnapshotDisplayChanged);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.front().properties.at("display_name").asString(), "Built-in");
    // The pinned window's picture is the manager's; only the other one was captured.
    (void)notes;
}

TEST_F(WindowSnapshotViewTest, MarkingACardFillsTheStatusWithPinnedSelectedAndTotal) {
    std::vector<SCWindow> windows;
    for (int i = 0; i < 5; ++i) {
        windows.push_back(open("Window " + std::to_string(i), Rect{50.0 + i * 40, 80, 500, 400}));
    }
    pin(windows[0], world.primaryDisplay());
    pin(windows[1], world.primaryDisplay());
    appear();
    // Pinned cards start marked, so before any tap the selected count equals the pinned count.
    EXPECT_EQ(view->state().get().statusText, "Pinned: 2 · Selected: 2 · Total: 5");

    // Marking an unpinned window raises only the selected count. The toggle event carries the
    // before and after mark, the pinned flag and both counts.
    tapCard(windows[3]);
    EXPECT_EQ(view->state().get().statusText, "Pinned: 2 · Selected: 3 · Total: 5");
    const auto toggled = events(AnalyticsEvent::windowSnapshotSnapshotToggled);
    ASSERT_EQ(toggled.size(), 1u);
    const auto& p = toggled.front().properties;
    EXPECT_EQ(p.at("window_id").asInt(), windows[3].windowID);
    EXPECT_EQ(p.at("app_name").asString(), "Editor");
    EXPECT_EQ(p.at("is_selected").asBool(), true);
    EXPECT_EQ(p.at("was_selected").asBool(), false);
    EXPECT_EQ(p.at("is_pinned").asBool(), false);
    EXPECT_EQ(p.at("selection_count").asInt(), 3);
    EXPECT_EQ(p.at("pinned_count").asInt(), 2);

    // Unmarking everything leaves the plain prompt.
    for (const auto& window : {windows[0], windows[1], windows[3]}) {
        // After this loop no card is marked but two windows are still pinned, so the prompt
        // depends on the mark count alone.
        tapCard(window);
    }
    EXPECT_EQ(view->state().get().statusText, "Select windows to pin");
}

TEST_F(WindowSnapshotViewTest, ApplyingMakesTheDisplaysPinnedSetTheMarkedSet) {
    // The second display starts at x = 1440, right of the primary display, so a window at x = 1600
    // belongs to it.
    const DisplayID second = world.desktop->addDisplay(Rect{1440, 0, 1280, 800});
    const auto a = open("A", Rect{100, 100, 500, 400});
    const auto b = open("B", Rect{200, 150, 500, 400});
    const auto c = open("C", Rect{300, 200, 500, 400});
    const auto elsewhere = open("Elsewhere", Rect{1600, 100, 500, 400});
    pin(a, world.primaryDisplay());
    pin(elsewhere, displayOf(second));
    appear();
    ASSERT_EQ(view->selectedDisplayID(), world.desktop->primaryDisplayID());

    tapCard(a);  // unmark the pinned one
    tapCard(b);  // mark another
    view->applyPinning();
    // Applying works through the manager, so the new pinned set shows only after the runtime
    // advances.
    settle();

    // A was unpinned and B pinned on the primary display, while Elsewhere stays because applying
    // touches only the selected display.
    EXPECT_EQ(pinnedIDs(), (std::set<WindowID>{b.windowID, elsewhere.windowID}));
    EXPECT_EQ(markedTitles(), std::vector<std::string>{"B"});
    const auto applied = events(AnalyticsEvent::windowSnapshotPinApplied);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.front().properties.at("selected_count").asInt(), 1);
    // pinned_count counts every display after the apply: B plus Elsewhere.
    EXPECT_EQ(applied.front().properties.at("pinned_count").asInt(), 2);
    EXPECT_EQ(applied.front().properties.at("had_selection").asBool(), true);

    // With every mark removed, applying unpins the display's windows and pins nothing.
    tapCard(b);
    // Applying with no marks unpins the selected display's windows and pins none.
    view->applyPinning();
    settle();
    EXPECT_EQ(pinnedIDs(), std::set<WindowID>{elsewhere.windowID});
    (void)c;
}

TEST_F(WindowSnapshotViewTest, UnpinAllLeavesOtherDisplaysAlone) {
    const DisplayID second = world.desktop->addDisplay(Rect{1440, 0, 1280, 800});
    const auto a = open("A", Rect{100, 100, 500, 400});
    const auto b = open("B", Rect{200, 150, 500, 400});
    const auto elsewhere = open("Elsewhere", Rect{1600, 100, 500, 400});
    pin(a, world.primaryDisplay());
    pin(b, world.primaryDisplay());
    pin(elsewhere, displayOf(second));
    appear();
    // With two displays the selector shows; the one-display test above expects it hidden.
    EXPECT_TRUE(view->state().get().showsDisplaySelector);

    view->unpinAll();
    settle();
    EXPECT_EQ(pinnedIDs(), std::set<WindowID>{elsewhere.windowID});
    EXPECT_TRUE(markedTitles().empty());
    EXPECT_FALSE(view->state().get().showsUnpinAll);
    const auto unpinned = events(AnalyticsEvent::windowSnapshotUnpinAll);
    ASSERT_EQ(unpinned.size(), 1u);
    // pinned_total counts all three pinned windows, while unpin_count counts only the two on the
    // selected display.
    EXPECT_EQ(unpinned.front().properties.at("pinned_total").asInt(), 3);
    EXPECT_EQ(unpinned.front().properties.at("unpin_count").asInt(), 2);
}

TEST_F(WindowSnapshotViewTest, PinningElsewhereResyncsTheMarksAndDropsUnappliedOnes) {
    const auto a = open("A", Rect{100, 100, 500, 400});
    const auto b = open("B", Rect{200, 150, 500, 400});
    appear();
    tapCard(a);
    ASSERT_EQ(markedTitles(), std::vector<std::string>{"A"});

    pin(b, world.primaryDisplay());  // e.g. from the status menu
    // The manager's change replaces the marks with the display's pinned set, so the unapplied mark
    // on A is lost.
    EXPECT_EQ(markedTitles(), std::vector<std::string>{"B"});
}

TEST_F(WindowSnapshotViewTest, SwitchingDisplaysEmptiesMarksAndCardsBeforeLoading) {
    const DisplayID second = world.desktop->addDisplay(Rect{1440, 0, 1280, 800});
    const auto a = open("A", Rect{100, 100, 500, 400});
    open("Far", Rect{1600, 100, 500, 400});
    appear();
    tapCard(a);

    // The switch clears marks and cards and sets isLoading at once, before any load result
    // arrives.
    view->displayTapped(second);
    // Before the load has produced anything.
    EXPECT_TRUE(view->selectedWindowIDs().empty());
    EXPECT_TRUE(view->state().get().cards.empty());
    EXPECT_TRUE(view->state().get().isLoading);
    settle();
    // Only Far lies on the second display, since its x of 1600 is beyond 1440.
    EXPECT_EQ(cardTitles(), std::vector<std::string>{"Far"});
    // The displayName callback returns nothing for this display, so the label falls back to
    // "Unknown Display".
    EXPECT_EQ(view->state().get().displays.at(1).label, "Display 2: Unknown Display");

    const auto selected = events(AnalyticsEvent::windowSnapshotDisplaySelected);
    ASSERT_EQ(selected.size(), 1u);
    // position is 1-based: the second display in the list reports 2.
    EXPECT_EQ(selected.front().properties.at("position").asInt(), 2);
    EXPECT_EQ(selected.front().properties.at("already_selected").asBool(), false);
    EXPECT_EQ(selected.front().properties.at("display_name").asString(), "Unknown Display");
}

TEST_F(WindowSnapshotViewTest, ALoadFinishingAfterADisplaySwitchChangesNoCard) {
    const DisplayID second = world.desktop->addDisplay(Rect{1440, 0, 1280, 800});
    open("A", Rect{100, 100, 500, 400});
    open("Far", Rect{1600, 100, 500, 400});
    world.desktop->captureService().setFrameRate(0);  // loads wait their full second
    appear();
    const int loadsBefore =
        static_cast<int>(events(AnalyticsEvent::windowSnapshotThumbnailLoad).size());

    // The first display's reload is still waiting when the user picks the second display.
    runtime->mainQueue()->asyncAfter(100ms, [&] { view->displayTapped(second); });
    // This reload waits for frames that never come; the switch queued for 100 ms lands while it is
    // still pending.
    view->refreshTapped();
    settle();
    EXPECT_EQ(view->selectedDisplayID(), second);
    EXPECT_FALSE(view->state().get().isLoading);
    // More loads were recorded, yet the stale reload left no card from the primary display.
    EXPECT_GT(static_cast<int>(events(AnalyticsEvent::windowSnapshotThumbnailLoad).size()),
              loadsBefore);
    for (const auto& card : view->state().get().cards) {
        EXPECT_EQ(card.snapshot.title, "Far");
    }
}

TEST_F(WindowSnapshotViewTest, RefreshTriggersReloadOnlyWhileVisibleAndWhenNeeded) {
    open("A", Rect{100, 100, 500, 400});
    appear();
    // Each finished thumbnail load records one event, so the count of these events counts loads.
    auto loads = [this] { return events(AnalyticsEvent::windowSnapshotThumbnailLoad).size(); };
    ASSERT_EQ(loads(), 1u);

    // Nothing changed: the plain trigger keeps the cards.
    world.appState->snapshotRefreshTrigger().set(Uuid::random());
    settle();
    // The plain trigger reloads only when the window list has changed; here it did not, so the
    // count stays at one.
    EXPECT_EQ(loads(), 1u);

    // A new window: the plain trigger reloads.
    open("B", Rect{200, 150, 500, 400});
    world.appState->snapshotRefreshTrigger().set(Uuid::random());
    settle();
    EXPECT_EQ(loads(), 2u);
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"A", "B"}));

    // "requestSnapshotRefresh" forces a reload.
    world.desktop->defaultCenter()->post(NotificationName::requestSnapshotRefresh);
    settle();
    // The notification reloads even though no window changed.
    EXPECT_EQ(loads(), 3u);

    view->disappear();
    settle();
    // Disappearing stops every capture stream the page opened.
    EXPECT_EQ(world.desktop->captureService().activeStreamCount(), 0);
    world.desktop->defaultCenter()->post(NotificationName::requestSnapshotRefresh);
    settle();
    // Once the page is hidden, the forcing notification loads nothing.
    EXPECT_EQ(loads(), 3u);
}

TEST_F(WindowSnapshotViewTest, WithoutPermissionsThePageShowsTheGuideAndLoadsNothing) {
    open("A", Rect{100, 100, 500, 400});
    // With permission denied, appearing shows the guide and opens no capture stream.
    commands->permitted = false;
    appear();
    EXPECT_TRUE(view->state().get().needsPermissions);
    EXPECT_TRUE(world.desktop->captureService().streamRecords().empty());

    commands->permitted = true;
    // The forcing notification checks permission again, and the load then goes ahead.
    world.desktop->defaultCenter()->post(NotificationName::requestSnapshotRefresh);
    settle();
    EXPECT_FALSE(view->state().get().needsPermissions);
    EXPECT_EQ(cardTitles(), std::vector<std::string>{"A"});
}

TEST_F(WindowSnapshotViewTest, ThePickerButtonStartsTheMainViewSelection) {
    // Before appear no display is selected, so the picker event carries no properties.
    view->pickerTapped();
    EXPECT_EQ(commands->calls, std::vector<std::string>{"mainView"});
    auto tapped = events(AnalyticsEvent::windowSnapshotWindowPickerTapped);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_TRUE(tapped.front().properties.empty());

    open("A", Rect{100, 100, 500, 400});
    appear();
    view->pickerTapped();
    tapped = events(AnalyticsEvent::windowSnapshotWindowPickerTapped);
    // After appearing, the picker event names the selected display.
    EXPECT_EQ(tapped.back().properties.at("display_id").asInt(), world.desktop->primaryDisplayID());
}

TEST_F(WindowSnapshotViewTest, APictureArrivingAfterTheLoadEndedStillGetsItsCard) {
    const auto a = open("A", Rect{100, 100, 500, 400});
    const auto b = open("B", Rect{200, 150, 500, 400});
    pin(b, world.primaryDisplay());
    auto& capture = world.desktop->captureService();
    // At rate zero a window yields a frame only through deliverFrame.
    capture.setFrameRate(0);
    runtime->mainQueue()->asyncAfter(100ms, [&] { capture.deliverFrame(a.windowID); });
    // The view's own appear is used rather than the helper's, so the load is cut off after one
    // second with only A's frame.
    view->appear();
    runtime->advanceBy(1s);  // the load ended at A's picture
    ASSERT_FALSE(view->state().get().isLoading);
    ASSERT_EQ(cardTitles(), std::vector<std::string>{"A"});

    capture.deliverFrame(b.windowID);
    // Only queued work runs, without advancing the clock; the late frame still produces B's card.
    runtime->runUntilIdle();
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"A", "B"}));
    // The late card of a pinned window starts marked, as the others did.
    EXPECT_EQ(markedTitles(), std::vector<std::string>{"B"});
}

TEST_F(WindowSnapshotViewTest, AnEmptyDisplayShowsTheEmptyState) {
    // No window was opened, so the primary display has no cards.
    appear();
    const auto state = view->state().get();
    EXPECT_TRUE(state.hasSelectedDisplay);
    EXPECT_TRUE(state.showsEmptyState);
    // The empty state hides the unpin-all button, since nothing on the display is pinned.
    EXPECT_EQ(state.emptyText, "No windows available");
    EXPECT_FALSE(state.showsUnpinAll);
}

}  // namespace
}  // namespace tovalo
