#include "pinning/overlay_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinning/auto_unpin_minutes.h"
#include "pinning/overlay_control_bar_layout.h"
#include "pinning/overlay_world.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_translator.h"
#include "telemetry/analytics_event.h"

namespace tovalo {
namespace {

using sim::TrackedEvent;
using Events = std::vector<TrackedEvent>;

// One pinned, settled overlay with its controls, sending events to a recording client.
class OverlayControlsTest : public ::testing::Test {
  protected:
    OverlayControlsTest() {
        tracker->configure();
        notes = world.pin("Notes", Rect{100, 100, 800, 600});
        world.settle();
        controls = controlsFor(notes);
    }

    std::shared_ptr<OverlayControls> controlsFor(WindowID windowID) {
        return OverlayControls::create(
            world.viewOf(windowID), world.manager->autoUnpinCountdown(windowID),
            {.analytics = tracker, .translator = translator, .showMainWindow = [this] {
                 ++mainWindowShown;
             }});
    }

    OverlayControlsState state() const { return controls->state().get(); }
    // English until a test switches it.
    std::shared_ptr<sim::SimTranslator> translator = std::make_shared<sim::SimTranslator>();
    ValueMap withWindow(ValueMap properties) const {
        properties["window_id"] = notes;
        return properties;
    }
    void startTimer(const std::string& minutes) {
        controls->setMinutesText(minutes);
        controls->confirmTapped();
    }

    OverlayWorld world;
    sim::SimAnalyticsClient client{"$device:1"};
    std::shared_ptr<AnalyticsTracker> tracker =
        std::make_shared<AnalyticsTracker>(client, "0123456789abcdef0123456789abcdef");
    WindowID notes = 0;
    std::shared_ptr<OverlayControls> controls;
    int mainWindowShown = 0;
};

TEST(AutoUnpinMinutesTest, OnlyWholePositiveMinutesWhoseSecondsFitAreTaken) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> minutes;
    };
    const std::vector<Case> cases = {
        {"2", 2},
        {"+2", 2},
        {"007", 7},
        {"153722867280912930", 153722867280912930},  // the largest whose seconds fit
        {"", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"-0", std::nullopt},
        {"abc", std::nullopt},
        {"2.5", std::nullopt},
        {" 2", std::nullopt},
        {"2 ", std::nullopt},
        {"+", std::nullopt},
        {"+-2", std::nullopt},
        {"153722867280912931", std::nullopt},  // × 60 overflows
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseAutoUnpinMinutes(c.text), c.minutes) << '"' << c.text << '"';
    }
}

TEST_F(OverlayControlsTest, InvalidMinutesKeepConfirmDisabledAndStartNothing) {
    for (const char* text : {"0", "-3", "abc", "", "153722867280912931"}) {
        startTimer(text);
        EXPECT_FALSE(state().isConfirmEnabled) << text;
        EXPECT_FALSE(state().isCountingDown) << text;
    }
    controls->setMinutesText("5");
    EXPECT_TRUE(state().isConfirmEnabled);
    world.runtime->advanceBy(seconds(3600));
    EXPECT_TRUE(world.manager->isPinned(notes));
    EXPECT_TRUE(client.events().empty());
}

TEST_F(OverlayControlsTest, TwoMinutesCountDownOncePerSecondAndUnpinAtZero) {
    startTimer("2");
    EXPECT_EQ(client.events(),
              (Events{{AnalyticsEvent::overlayAutoUnpinStarted, withWindow({{"minutes", 2}})}}));
    EXPECT_EQ(state().countdownText, "02:00");
    EXPECT_EQ(state().countdownTooltip, "Unpin in 02:00");
    EXPECT_TRUE(state().isCountingDown);
    EXPECT_EQ(state().minutesText, "2");  // the field keeps its text

    world.runtime->advanceBy(seconds(1));
    EXPECT_EQ(state().countdownText, "01:59");
    world.runtime->advanceBy(seconds(118));
    EXPECT_EQ(state().countdownText, "00:01");
    EXPECT_TRUE(world.manager->isPinned(notes));

    world.runtime->advanceBy(seconds(1));
    EXPECT_FALSE(world.manager->isPinned(notes));
    EXPECT_EQ(world.manager->autoUnpinCountdown(notes), nullptr);
}

TEST_F(OverlayControlsTest, StoppingAt75SecondsReportsThemAndKeepsTheWindowPinned) {
    startTimer("2");
    world.runtime->advanceBy(seconds(45));
    EXPECT_EQ(state().countdownText, "01:15");
    controls->stopTapped();
    EXPECT_EQ(client.events().back(), (TrackedEvent{AnalyticsEvent::overlayAutoUnpinCancelled,
                                                    withWindow({{"remaining_seconds", 75}})}));
    EXPECT_EQ(state().countdownText, std::nullopt);
    EXPECT_FALSE(state().isCountingDown);

    // Stopping with nothing running sends nothing.
    const auto sent = client.events().size();
    controls->stopTapped();
    EXPECT_EQ(client.events().size(), sent);
    world.runtime->advanceBy(seconds(600));
    EXPECT_TRUE(world.manager->isPinned(notes));
}

TEST_F(OverlayControlsTest, ConfirmingAgainRestartsTheCount) {
    startTimer("2");
    world.runtime->advanceBy(seconds(30));
    startTimer("1");
    EXPECT_EQ(state().countdownText, "01:00");
    world.runtime->advanceBy(seconds(59));
    EXPECT_TRUE(world.manager->isPinned(notes));
    world.runtime->advanceBy(seconds(1));
    EXPECT_FALSE(world.manager->isPinned(notes));
}

TEST_F(OverlayControlsTest, ACountdownCarriesOverWhenTheOverlayContentIsRebuilt) {
    startTimer("1");
    world.runtime->advanceBy(seconds(10));
    const std::weak_ptr<PinnedOverlayView> oldView = world.viewOf(notes);

    // The rebuild a language change makes: the new content's controls speak the new language.
    translator->addTranslation("zh-Hans", "OverlayControls", "Unpin in", "取消置顶倒计时");
    translator->addTranslation("zh-Hans", "OverlayControls", "Stop", "停止");
    translator->setLanguage("zh-Hans");
    world.manager->refreshOverlayLanguages();
    world.runtime->runUntilIdle();
    ASSERT_NE(world.viewOf(notes), oldView.lock());
    auto rebuilt = controlsFor(notes);
    EXPECT_EQ(rebuilt->state().get().countdownText, "00:50");
    EXPECT_EQ(rebuilt->state().get().countdownTooltip, "取消置顶倒计时 00:50");
    EXPECT_EQ(rebuilt->texts().stop, "停止");

    world.runtime->advanceBy(seconds(50));
    EXPECT_FALSE(world.manager->isPinned(notes));
}

TEST_F(OverlayControlsTest, TheMinutesFieldSitsWhereTheLanguagePutsIt) {
    EXPECT_EQ(controls->texts().minutesLabel, (LabelAroundField{"", "min to unpin"}));

    translator->addTranslation("zh-Hans", "OverlayControls", "%1 min to unpin",
                               "%1 分钟后取消置顶");
    translator->setLanguage("zh-Hans");
    EXPECT_EQ(controlsFor(notes)->texts().minutesLabel, (LabelAroundField{"", "分钟后取消置顶"}));
    translator->addTranslation("zh-Hans", "OverlayControls", "%1 min to unpin", "在 %1 分钟后取消");
    EXPECT_EQ(controlsFor(notes)->texts().minutesLabel, (LabelAroundField{"在", "分钟后取消"}));
}

TEST_F(OverlayControlsTest, AnOldCountdownNeverUnpinsTheWindowPinnedAgainUnderTheSameID) {
    startTimer("1");
    world.runtime->advanceBy(seconds(10));
    world.manager->close(notes);
    world.runtime->runUntilIdle();
    world.manager->present(world.describeWindow(notes), world.primaryDisplay());
    world.settle();
    ASSERT_TRUE(world.manager->isPinned(notes));

    world.runtime->advanceBy(seconds(120));
    EXPECT_TRUE(world.manager->isPinned(notes));
    EXPECT_FALSE(controlsFor(notes)->state().get().isCountingDown);
    // The old controls hold neither the gone overlay nor its countdown.
    controls->closeTapped();
    controls->setMinutesText("1");
    controls->confirmTapped();
    world.runtime->advanceBy(seconds(120));
    EXPECT_TRUE(world.manager->isPinned(notes));
}

TEST_F(OverlayControlsTest, ACountdownKeptPastItsPinUnpinsOnlyThatPin) {
    // Whoever still holds the old pin's countdown cannot reach the new pin with it.
    auto held = world.manager->autoUnpinCountdown(notes);
    ASSERT_TRUE(held->start(1));
    world.manager->close(notes);
    world.runtime->runUntilIdle();
    world.manager->present(world.describeWindow(notes), world.primaryDisplay());
    world.settle();
    ASSERT_NE(world.manager->autoUnpinCountdown(notes), held);

    world.runtime->advanceBy(seconds(60));
    EXPECT_EQ(held->remainingSeconds().get(), 0);
    EXPECT_TRUE(world.manager->isPinned(notes));
}

TEST_F(OverlayControlsTest, EachActionSendsItsEventWithExactProperties) {
    struct Case {
        const char* name;
        std::function<void(OverlayControls&)> act;
        Events expected;
    };
    const std::vector<Case> cases = {
        {"menu opens",
         [](OverlayControls& c) { c.menuButtonTapped(); },
         {{AnalyticsEvent::overlayMenuToggled, withWindow({{"is_open", true}})}}},
        {"menu opens and closes",
         [](OverlayControls& c) {
             c.menuButtonTapped();
             c.menuButtonTapped();
         },
         {{AnalyticsEvent::overlayMenuToggled, withWindow({{"is_open", true}})},
          {AnalyticsEvent::overlayMenuToggled, withWindow({{"is_open", false}})}}},
        {"dismissing the menu sends nothing",
         [](OverlayControls& c) {
             c.menuButtonTapped();
             c.menuDismissed();
         },
         {{AnalyticsEvent::overlayMenuToggled, withWindow({{"is_open", true}})}}},
        {"open main window",
         [](OverlayControls& c) { c.openMainWindowTapped(); },
         {{AnalyticsEvent::overlayOpenMainWindow, withWindow({})}}},
        {"mode",
         [](OverlayControls& c) { c.selectActivationMode(OverlayActivationMode::click); },
         {{AnalyticsEvent::overlayActivationModeChanged, withWindow({{"mode", "click"}})}}},
        {"current mode",
         [](OverlayControls& c) { c.selectActivationMode(OverlayActivationMode::hover); },
         {}},
        {"position",
         [](OverlayControls& c) { c.selectButtonPosition(OverlayButtonPosition::bottomLeading); },
         {{AnalyticsEvent::overlayButtonPositionChanged,
           withWindow({{"position", "bottomLeading"}})}}},
        {"current position",
         [](OverlayControls& c) { c.selectButtonPosition(OverlayButtonPosition::topTrailing); },
         {}},
        {"opacity drag, below the minimum too",
         [](OverlayControls& c) {
             c.opacitySliderMoved(0.55);
             c.opacitySliderMoved(0.1);
         },
         {{AnalyticsEvent::overlayOpacityAdjusted, withWindow({{"value", 0.55}})},
          {AnalyticsEvent::overlayOpacityAdjusted, withWindow({{"value", 0.2}})}}},
        {"close",
         [](OverlayControls& c) { c.closeTapped(); },
         {{AnalyticsEvent::overlayCloseTapped, withWindow({})}}},
    };
    for (const auto& c : cases) {
        // Each case starts from the defaults: hover, top right, menu closed.
        auto view = world.viewOf(notes);
        ASSERT_NE(view, nullptr) << c.name;
        view->setOverrideActivationMode(OverlayActivationMode::hover);
        view->setOverrideButtonPosition(OverlayButtonPosition::topTrailing);
        view->setShowMenu(false);
        const auto before = client.events().size();
        c.act(*controlsFor(notes));
        const auto events = client.events();
        EXPECT_EQ(Events(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()),
                  c.expected)
            << c.name;
    }
    EXPECT_FALSE(world.manager->isPinned(notes));  // the last case closed it
}

TEST_F(OverlayControlsTest, SettingsReachTheOverlayAndTheManagerButNotThePreferences) {
    controls->selectActivationMode(OverlayActivationMode::none);
    controls->selectButtonPosition(OverlayButtonPosition::bottomLeading);
    controls->opacitySliderMoved(0.05);

    auto view = world.viewOf(notes);
    EXPECT_EQ(view->activationMode(), OverlayActivationMode::none);
    EXPECT_EQ(view->buttonPosition(), OverlayButtonPosition::bottomLeading);
    EXPECT_EQ(view->overrideOpacity(), 0.2);
    EXPECT_EQ(world.manager->overlayStates().at(notes),
              (PinnedOverlayState{0.2, OverlayActivationMode::none,
                                  OverlayButtonPosition::bottomLeading}));
    EXPECT_FALSE(world.store->object("overlayOpacity").has_value());
    EXPECT_EQ(state().corner, OverlayButtonPosition::bottomLeading);
    EXPECT_EQ(state().modeSymbol, "lock.slash");
    EXPECT_EQ(state().opacityText, "20%");
}

TEST_F(OverlayControlsTest, OpenMainWindowClosesTheMenuAndShowsTheWindow) {
    controls->menuButtonTapped();
    EXPECT_TRUE(state().isMenuOpen);
    controls->openMainWindowTapped();
    EXPECT_FALSE(state().isMenuOpen);
    EXPECT_FALSE(world.viewOf(notes)->showMenu());
    EXPECT_EQ(mainWindowShown, 1);
}

TEST_F(OverlayControlsTest, HoveringTheBarKeepsItFullyVisibleAndTakingThePointer) {
    controls->opacitySliderMoved(0.4);
    world.runtime->runUntilIdle();
    EXPECT_DOUBLE_EQ(controls->controlAlpha(), 0.4);
    controls->setHoveringControls(true);
    EXPECT_TRUE(world.viewOf(notes)->isHoveringControls());
    EXPECT_DOUBLE_EQ(controls->controlAlpha(), 1.0);
    controls->setHoveringControls(false);
    world.runtime->runUntilIdle();
    EXPECT_FALSE(world.viewOf(notes)->isHoveringControls());
}

TEST(OverlayControlBarLayoutTest, TheBarKeepsTwelvePointsFromItsCornersEdges) {
    const Size overlay{800, 600};
    const Size bar{70, 28};
    struct Case {
        OverlayButtonPosition position;
        Point origin;
    };
    const std::vector<Case> cases = {
        {OverlayButtonPosition::topLeading, {12, 12}},
        {OverlayButtonPosition::topTrailing, {718, 12}},
        {OverlayButtonPosition::bottomLeading, {12, 560}},
        {OverlayButtonPosition::bottomTrailing, {718, 560}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OverlayControlBarLayout::barOrigin(overlay, bar, c.position), c.origin)
            << rawValue(c.position);
    }
}

}  // namespace
}  // namespace tovalo
