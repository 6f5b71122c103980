// Where the main window opens, on a fixture of two screens side by side: a 1440 × 900 primary and
// a 1920 × 1080 screen to its right, lifted 100 points (bottom-left coordinates).

#include "app/main_window_placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovalo {
namespace {

const Screen kPrimary{.displayID = 1, .frame = Rect{0, 0, 1440, 900}, .visibleFrame = {}};
const Screen kRight{.displayID = 2, .frame = Rect{1440, 100, 1920, 1080}, .visibleFrame = {}};
const std::vector<Screen> kScreens{kPrimary, kRight};

TEST(MainWindowPlacementTest, TheFirstTimeItOpensOnTheMainScreenAboveTheMiddle) {
    EXPECT_EQ(MainWindowPlacement::contentRect(std::nullopt, kPrimary, kScreens),
              (Rect{320, 180, 800, 600}));
    // On the other screen it lands on that screen, not at the primary's numbers.
    EXPECT_EQ(MainWindowPlacement::contentRect(std::nullopt, kRight, kScreens),
              (Rect{1440 + 560, 100 + 288, 800, 600}));
    // Without a main screen the first one is used; without any screen, the origin.
    EXPECT_EQ(MainWindowPlacement::contentRect(std::nullopt, std::nullopt, kScreens),
              (Rect{320, 180, 800, 600}));
    EXPECT_EQ(MainWindowPlacement::contentRect(std::nullopt, std::nullopt, {}),
              (Rect{0, 0, 800, 600}));
}

TEST(MainWindowPlacementTest, AStoredRectangleIsUsedOnlyWhereSomeOfItIsOnAScreen) {
    const Rect firstTime{320, 180, 800, 600};
    const struct {
        const char* stored;
        Rect expected;
    } cases[] = {
        {"{{100, 50}, {900, 700}}", Rect{100, 50, 900, 700}},
        {"{{2000.5, 400}, {640, 480}}", Rect{2000.5, 400, 640, 480}},  // on the right screen
        {"{{1300, 850}, {800, 600}}", Rect{1300, 850, 800, 600}},      // partly on screen
        {"{{1440, 0}, {800, 90}}", firstTime},      // in the gap under the lifted screen
        {"{{-900, 0}, {900, 600}}", firstTime},     // touches the left edge only
        {"{{5000, 5000}, {800, 600}}", firstTime},  // the monitor it was on is gone
        {"{{100, 100}, {0, 600}}", firstTime},
        {"{{100, 100}, {800, -600}}", firstTime},
        {"{{0, 0}, {0, 0}}", firstTime},
        {"", firstTime},
        {"{{100, 100}, {800, 600}} trailing", firstTime},
        {"800x600+100+100", firstTime},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(MainWindowPlacement::contentRect(std::string(c.stored), kPrimary, kScreens),
                  c.expected);
    }
}

}  // namespace
}  // namespace tovalo
