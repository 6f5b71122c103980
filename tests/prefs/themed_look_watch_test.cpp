/*
 * Tests ThemedLookWatch against a simulated themed desktop. The fixture builds the watch from the
 * desktop's dependencies and records every look the watch hands to its callback. Each test changes
 * the app-theme preference or the desktop's appearance and then checks the recorded looks: a look
 * is handed over at creation, and later only when it changes. A fixed theme ignores the desktop,
 * system follows it, and a released watch hands nothing over.
 */
#include "prefs/themed_look_watch.h"

#include <gtest/gtest.h>

#include <vector>

#include "prefs/app_styles.h"
#include "support/theme_desktop.h"

namespace tovalo {
namespace {

using Match = DesktopAppearance::Match;

// The themed desktop and a watch recording every look it hands over.
class ThemedLookWatchTest : public ::testing::Test {
  protected:
    // The callback captures this, so the fixture must outlive any watch it makes.
    std::shared_ptr<ThemedLookWatch> makeWatch() {
        return ThemedLookWatch::create(world.watchDependencies(),
                                       [this](const ThemedLook& look) { applied.push_back(look); });
    }
    void choose(AppTheme theme) { world.choose(theme); }
    void desktopTurns(Match match) { world.desktopTurns(match); }

    // The desktop runs OS version 26.1.0, which is why the expected light palette is built with
    // {26, 1, 0}.
    testing::ThemeDesktop world{OperatingSystemVersion{26, 1, 0}};
    std::vector<ThemedLook> applied;
};

TEST_F(ThemedLookWatchTest, TheChoiceDecidesTheLookAndOnlyChangesAreHandedOver) {
    const ThemedLook light{Appearance::light, AppStyles::lightPalette({26, 1, 0}),
                           Color::calibratedRGB(246 / 255.0, 247 / 255.0, 250 / 255.0)};
    const ThemedLook dark{Appearance::dark, AppStyles::darkPalette(),
                          Color::calibratedRGB(34 / 255.0, 35 / 255.0, 40 / 255.0)};
    auto watch = makeWatch();
    // Creating the watch hands the current look over at once, and the desktop starts light.
    ASSERT_EQ(applied, std::vector<ThemedLook>{light}) << "the desktop's light look at once";

    choose(AppTheme::dark);
    EXPECT_EQ(applied, (std::vector<ThemedLook>{light, dark}));
    // Writing the same choice again, or any other preference, hands nothing over.
    choose(AppTheme::dark);
    // Writing an unrelated preference and then running the runtime until idle makes sure any
    // delivery it queued would already have happened before the count is checked.
    world.store->setBool("showMenuBarIcon", false);
    world.runtime->runUntilIdle();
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
    // Switching back to system gives light again, because the desktop was last turned light.
    EXPECT_EQ(applied.back().palette, AppStyles::lightPalette({26, 1, 0}));
}

TEST_F(ThemedLookWatchTest, AReleasedWatchHandsNothingOver) {
    auto watch = makeWatch();
    // Releasing the watch before any change means only the look handed over at creation is
    // recorded.
    watch.reset();
    choose(AppTheme::dark);
    desktopTurns(Match::dark);
    EXPECT_EQ(applied.size(), 1u);
}

}  // namespace
}  // namespace tovalo
