// Window property values decoded without a connection: the icon chosen from _NET_WM_ICON, the
// frame without _GTK_FRAME_EXTENTS, and WM_CLASS split in two; each with what hostile clients
// publish (sizes beyond the data, empty images, too few values).

#include "platform/x11/x11_window_property_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovalo::x11 {
namespace {

using namespace std::string_literals;

// Images of `side` x `side` pixels, each pixel holding its image's side.
std::vector<std::uint32_t> icons(const std::vector<std::uint32_t>& sides) {
    // Each image is laid out as width, height, then width times height pixels, so icons({2, 4})
    // yields 2, 2, four 2s, 4, 4, sixteen 4s: 24 values in all.
    std::vector<std::uint32_t> values;
    for (const auto side : sides) {
        values.push_back(side);
        values.push_back(side);
        // The side is widened to size_t before squaring, so the pixel count is computed in size_t
        // rather than in 32-bit arithmetic.
        values.insert(values.end(), std::size_t{side} * side, side);
    }
    return values;
}

TEST(WindowPropertyValuesTest, ChoosesTheLargestIconThatFitsElseTheSmallest) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> values;
        std::uint32_t maxSide;
        std::optional<std::uint32_t> expectedSide;
    };
    auto cut = icons({2, 4});
    // Dropping the last pixel leaves the 4x4 image with 15 of its 16 pixels, so only the 2x2 image
    // before it is whole.
    cut.resize(cut.size() - 1);
    // Each case also checks that every returned pixel equals the chosen side, which proves the
    // pixels came from that image and not from a neighbour.
    const Case cases[] = {
        {"largest that fits", icons({2, 8, 4}), 4, 4},
        {"none fits: the smallest", icons({8, 6}), 4, 6},
        {"one that fits beats a larger one", icons({8, 3}), 4, 3},
        {"an image longer than the data ends the list", cut, 8, 2},
        {"an empty image ends the list", {0, 0, 1, 1, 7}, 8, std::nullopt},
        {"a size whose product overflows 32 bits", {0x10000, 0x10000, 1, 2, 3}, 8, std::nullopt},
        {"too few values", {1}, 8, std::nullopt},
    };
    // SCOPED_TRACE tags any failure with the case name, since all cases share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto icon = chooseWindowIcon(c.values, c.maxSide);
        ASSERT_EQ(icon.has_value(), c.expectedSide.has_value());
        if (icon) {
            EXPECT_EQ(icon->width, *c.expectedSide);
            EXPECT_EQ(icon->argb, std::vector<std::uint32_t>(
                                      std::size_t{icon->width} * icon->height, *c.expectedSide));
        }
    }
}

// Extents are read as left, right, top, bottom: 10, 20, 30, 40 give x 110, y 80, width 400 - 30 =
// 370 and height 300 - 70 = 230.
TEST(WindowPropertyValuesTest, InsetsByFrameExtentsOnlyWhenFourLeaveSomething) {
    const Rect frame(100, 50, 400, 300);
    EXPECT_EQ(insetByFrameExtents(frame, std::vector<std::uint32_t>{10, 20, 30, 40}),
              Rect(110, 80, 370, 230));
    // Three values are too few, and {200, 200, 0, 0} would leave a width of 0. A top of 0xFFFFFFFF
    // exceeds the height. In each of these cases the frame comes back unchanged.
    EXPECT_EQ(insetByFrameExtents(frame, std::vector<std::uint32_t>{10, 20, 30}), frame);
    EXPECT_EQ(insetByFrameExtents(frame, std::vector<std::uint32_t>{200, 200, 0, 0}), frame);
    EXPECT_EQ(insetByFrameExtents(frame, std::vector<std::uint32_t>{0, 0, 0xFFFFFFFF, 0}), frame);
}

TEST(WindowPropertyValuesTest, SplitsTheClassPropertyIntoInstanceAndClass) {
    // The s suffix keeps the embedded NULs in the std::string; a plain literal would stop at the
    // first NUL and lose the class.
    const auto both = decodeWindowClass("xterm\0XTerm\0"s, TextEncoding::utf8);
    EXPECT_EQ(both.instance, "xterm");
    EXPECT_EQ(both.windowClass, "XTerm");
    // 0xE9 is é in Latin-1, so the test expects the bytes to be converted to UTF-8 rather than
    // copied.
    const auto latin1 = decodeWindowClass("caf\xe9\0Caf\xe9"s, TextEncoding::latin1);
    EXPECT_EQ(latin1.instance, "café");
    EXPECT_EQ(latin1.windowClass, "Café");
    // With no NUL separator the whole value is the instance and the class is left empty.
    const auto instanceOnly = decodeWindowClass("lonely", TextEncoding::utf8);
    EXPECT_EQ(instanceOnly.instance, "lonely");
    EXPECT_EQ(instanceOnly.windowClass, "");
}

}  // namespace
}  // namespace tovalo::x11
