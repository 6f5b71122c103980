#include "prefs/themed_look_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_desktop_appearance.h"
#include "platform/sim/sim_operating_system_info.h"
#include "prefs/app_styles.h"
#include "prefs/preferences.h"

namespace tovalo {
namespace {

using Match = DesktopAppearance::Match;

// A desktop whose appearance the test sets, its theme manager, and a watch recording every look
// it hands over.
class ThemedLookWatchTest : public ::testing::Test {
  protected:
    void TearDown() override { runtime->runUntilIdle(); }

    std::shared_ptr<ThemedLookWatch> makeWatch() {
        return ThemedLookWatch::create({.store = store,
                                        .defaultCenter = defaultCenter,
                                        .runtime = runtime,
                                        .themeManager = manager,
                                        .operatingSystem = os},
                                       [this](const ThemedLook& look) { applied.push_back(look); });
    }
    void choose(AppTheme theme) {
        Preferences::setAppTheme(*store, theme);
        runtime->runUntilIdle();
    }
    void desktopTurns(Match match) {
        desktop->setAppearance(match);
        runtime->runUntilIdle();
    }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<NotificationCenter> defaultCenter = std::make_shared<NotificationCenter>();
    std::shared_ptr<NotificationCenter> distributedCenter =
        std::make_shared<NotificationCenter>("distributed");
    std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(defaultCenter.get());
    std::shared_ptr<sim::SimDesktopAppearance> desktop =
        std::make_shared<sim::SimDesktopAppearance>(distributedCenter);
    std::shared_ptr<sim::SimOperatingSystemInfo> os =
        std::make_shared<sim::SimOperatingSystemInfo>(OperatingSystemVersion{26, 1, 0});
    std::shared_ptr<ThemeManager> manager =
        ThemeManager::create({.store = store,
                              .defaultCenter = defaultCenter,
                              .distributedCenter = distributedCenter,
                              .runtime = runtime,
                              .appearance = desktop});
    std::vector<ThemedLook> applied;
};

TEST_F(ThemedLookWatchTest, TheChoiceDecidesTheLookAndOnlyChangesAreHandedOver) {
    const ThemedLook light{Appearance::light, AppStyles::lightPalette({26, 1, 0}),
                           Color::calibratedRGB(246 / 255.0, 247 / 255.0, 250 / 255.0)};
    const ThemedLook dark{Appearance::dark, AppStyles::darkPalette(),
                          Color::calibratedRGB(34 / 255.0, 35 / 255.0, 40 / 255.0)};
    auto watch = makeWatch();
    ASSERT_EQ(applied, std::vector<ThemedLook>{light}) << "the desktop's light look at once";

    choose(AppTheme::dark);
    EXPECT_EQ(applied, (std::vector<ThemedLook>{light, dark}));
    // Writing the same choice again, or any other preference, hands nothing over.
    choose(AppTheme::dark);
    store->setBool("showMenuBarIcon", false);
    runtime->runUntilIdle();
    EXPECT_EQ(applied.size(), 2u);

    choose(AppTheme::light);
    EXPECT_EQ(applied.back(), light);
    EXPECT_EQ(applied.size(), 3u);
}

TEST_F(ThemedLookWatchTest, SystemFollowsTheDesktopAndAFixedChoiceIgnoresIt) {
    auto watch = makeWatch();
    desktopTurns(Match::dark);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied.back().appearance, Appearance::dark);
    EXPECT_EQ(applied.back().palette, AppStyles::darkPalette());

    choose(AppTheme::dark);
    desktopTurns(Match::light);
    EXPECT_EQ(applied.size(), 2u) << "dark stays dark whatever the desktop does";

    choose(AppTheme::system);
    EXPECT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied.back().palette, AppStyles::lightPalette({26, 1, 0}));
}

TEST_F(ThemedLookWatchTest, AReleasedWatchHandsNothingOver) {
    auto watch = makeWatch();
    watch.reset();
    choose(AppTheme::dark);
    desktopTurns(Match::dark);
    EXPECT_EQ(applied.size(), 1u);
}

}  // namespace
}  // namespace tovalo
