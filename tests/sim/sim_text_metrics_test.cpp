/*
 * Checks that the simulated text metrics measure width per character rather than per byte, and
 * give a line height that follows the point size.
 */
#include "platform/sim/sim_text_metrics.h"

#include <gtest/gtest.h>

namespace tovalo::sim {
namespace {

TEST(SimTextMetrics, WidthCountsCharactersNotBytes) {
    SimTextMetrics metrics;
    const FontSpec menu13{.role = FontRole::menu, .pointSize = 13.0};
    struct Case {
        const char* text;
        double width;
    };
    // At 13 points each character is 6.5 wide, so "abcd" gives 4 × 6.5 = 26 and two characters
    // give 13, whatever their byte lengths.
    const Case cases[] = {
        {"", 0.0},
        {"abcd", 26.0},
        {"\xE2\x80\xA6", 6.5},               // one three-byte character
        {"\xE4\xB8\xAD\xE6\x96\x87", 13.0},  // two CJK characters
        {"a\xFF"
         "b",
         19.5},  // an ill-formed byte counts as one
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(metrics.width(c.text, menu13), c.width) << c.text;
    // Both heights are four above the point size: 13 gives 17 and 15 gives 19.
    EXPECT_DOUBLE_EQ(metrics.lineHeight(menu13), 17.0);
    EXPECT_DOUBLE_EQ(metrics.lineHeight(FontSpec{.pointSize = 15.0}), 19.0);
}

}  // namespace
}  // namespace tovalo::sim
