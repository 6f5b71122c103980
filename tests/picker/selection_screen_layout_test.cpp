// Which screen a window is taken to lie on, and the flip of window-server rectangles.

#include "picker/selection_screen_layout.h"

#include <gtest/gtest.h>

namespace tovalo {
namespace {

// The primary 1440x900 screen and a 1280x800 one to its right, top edges level.
const Screen kPrimary{1, Rect{0, 0, 1440, 900}, Rect{0, 0, 1440, 876}, 2};
const Screen kRight{2, Rect{1440, 100, 1280, 800}, Rect{1440, 100, 1280, 776}, 1};

TEST(SelectionScreenLayoutTest, FlipsAgainstThePrimaryScreen) {
    const SelectionScreenLayout layout({kPrimary, kRight}, kPrimary);
    EXPECT_EQ(layout.toScreen(Rect{1600, 100, 400, 300}), Rect(1600, 500, 400, 300));
    EXPECT_EQ(layout.toScreen(Rect{-50, -20, 10, 10}), Rect(-50, 910, 10, 10));
}

TEST(SelectionScreenLayoutTest, TheScreenSharingTheLargestAreaWins) {
    struct Case {
        const char* name;
        Rect rect;
        std::optional<Screen> mainScreen;
        const Screen* expected;
    };
    const Case cases[] = {
        {"inside the primary", Rect{100, 100, 200, 200}, kPrimary, &kPrimary},
        {"mostly on the right", Rect{1340, 200, 400, 200}, kPrimary, &kRight},
        {"even split: the first in order", Rect{1340, 200, 200, 200}, kRight, &kPrimary},
        {"on no screen: the main one", Rect{5000, 5000, 10, 10}, kRight, &kRight},
        {"on no screen and no main screen", Rect{5000, 5000, 10, 10}, std::nullopt, nullptr},
        {"touching an edge only", Rect{1440, 0, 10, 50}, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SelectionScreenLayout layout({kPrimary, kRight}, c.mainScreen);
        const Screen* screen = layout.screenFor(c.rect);
        if (c.expected == nullptr) {
            EXPECT_EQ(screen, nullptr);
        } else {
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(*screen, *c.expected);
        }
    }
}

}  // namespace
}  // namespace tovalo
