// The main window's tab bar: the centred layout, the hit test between and on the buttons, the
// colours of the selected tab, translated labels and the one-event-per-change rule.

#include "screens/top_tab_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "base/notification_center.h"
#include "prefs/app_styles.h"

namespace tovalo {
namespace {

// Answers every text as "zh:" plus the English key, and records the context asked for.
class MarkingTranslator final : public Translator {
  public:
    std::string translate(const char* context, const char* english) const override {
        contexts.push_back(context);
        return std::string("zh:") + english;
    }
    void setLanguage(std::string_view) override {}
    mutable std::vector<std::string> contexts;
};

class TopTabBarTest : public ::testing::Test {
  protected:
    TopTabBar makeBar() {
        return TopTabBar(
            state, translator, TopTabBar::kDefaultTabWidth,
            [this](TabBarType tab, TabBarType previous) { changes.emplace_back(tab, previous); });
    }

    InMemoryPreferencesStore store;
    NotificationCenter center{"default"};
    std::shared_ptr<AppState> state = AppState::create(store, center);
    std::shared_ptr<MarkingTranslator> translator = std::make_shared<MarkingTranslator>();
    std::vector<std::pair<TabBarType, TabBarType>> changes;
    Palette palette = AppStyles::darkPalette();
};

TEST_F(TopTabBarTest, TabsAreSeventyTwoWideTwelveApartAndCentred) {
    const TopTabBar bar = makeBar();
    // 3 × 72 + 2 × 12 = 240 wide; in an 800 bar the row starts at 280.
    const auto items = bar.items(palette, 800);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].frame, (Rect{280, 0, 72, 56}));
    EXPECT_EQ(items[1].frame, (Rect{364, 0, 72, 56}));
    EXPECT_EQ(items[2].frame, (Rect{448, 0, 72, 56}));
    EXPECT_EQ(bar.preferredSize(), (Size{264, 68}));
    // Narrower than the row: the padding stays on the left.
    EXPECT_EQ(bar.items(palette, 200)[0].frame.minX(), 12);
}

TEST_F(TopTabBarTest, APointFindsTheTabUnderItAndNothingBetweenThem) {
    const TopTabBar bar = makeBar();
    const struct {
        Point point;
        std::optional<TabBarType> tab;
    } cases[] = {
        {{280, 0}, TabBarType::windowSnapshot},
        {{351.9, 55.9}, TabBarType::windowSnapshot},
        {{352, 20}, std::nullopt},  // the gap between the first two
        {{364, 20}, TabBarType::generalSettings},
        {{500, 30}, TabBarType::about},
        {{520, 30}, std::nullopt},  // just past the last
        {{300, 56}, std::nullopt},  // below the buttons, in the bottom padding
        {{10, 10}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(bar.tabAt(c.point, 800), c.tab);
    }
}

TEST_F(TopTabBarTest, TheSelectedTabIsInTheAccentColourOverATintedBackground) {
    state->selectedTab().set(TabBarType::generalSettings);
    const auto items = makeBar().items(palette, 800);

    EXPECT_FALSE(items[0].isSelected);
    EXPECT_EQ(items[0].foreground, palette.secondaryTextColor);
    EXPECT_EQ(items[0].background.opacity, 0.0);
    EXPECT_TRUE(items[1].isSelected);
    EXPECT_EQ(items[1].foreground, palette.accentColor);
    EXPECT_EQ(items[1].background, palette.accentColor.multiplyingOpacity(0.15));
    EXPECT_EQ(items[2].symbolName, "info.circle");
}

TEST_F(TopTabBarTest, LabelsComeFromTheTranslator) {
    const auto items = makeBar().items(palette, 800);
    EXPECT_EQ(items[0].label, "zh:Windows");
    EXPECT_EQ(items[1].label, "zh:Settings");
    EXPECT_EQ(items[2].label, "zh:About");
    EXPECT_EQ(translator->contexts, (std::vector<std::string>(3, "TopTabBar")));
}

TEST_F(TopTabBarTest, OnlyARealChangeIsReportedAndItIsReportedBeforeTheSwitch) {
    TopTabBar bar(state, translator, TopTabBar::kDefaultTabWidth,
                  [this](TabBarType tab, TabBarType previous) {
                      // The shared state still holds the old tab while the change is told.
                      EXPECT_EQ(state->selectedTab().get(), previous);
                      changes.emplace_back(tab, previous);
                  });

    bar.select(TabBarType::windowSnapshot);
    bar.select(TabBarType::about);
    bar.select(TabBarType::about);
    bar.select(TabBarType::windowSnapshot);

    EXPECT_EQ(changes, (std::vector<std::pair<TabBarType, TabBarType>>{
                           {TabBarType::about, TabBarType::windowSnapshot},
                           {TabBarType::windowSnapshot, TabBarType::about}}));
    EXPECT_EQ(state->selectedTab().get(), TabBarType::windowSnapshot);
}

}  // namespace
}  // namespace tovalo
