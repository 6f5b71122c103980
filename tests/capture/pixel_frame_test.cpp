#include "capture/pixel_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tovalo {
namespace {

struct FitCase {
    std::uint32_t width, height, maxWidth, maxHeight;
    std::uint32_t expectedWidth, expectedHeight;
};

TEST(PixelFrameTest, ShrinksToFitKeepingTheShapeAndNeverEnlarges) {
    const FitCase cases[] = {
        {1920, 1080, 320, 320, 320, 180},  // landscape: the width decides
        {1080, 1920, 320, 320, 180, 320},  // portrait: the height decides
        {200, 100, 320, 320, 200, 100},    // already fits: unchanged
        {5000, 1, 320, 320, 320, 1},       // a side never rounds to 0
        {641, 641, 320, 320, 320, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::size_t stride = std::size_t{c.width} * 4 + 8;  // padded rows are honoured
        const std::vector<std::uint8_t> pixels(stride * c.height, 0x7f);
        const auto frame = shrinkPixels(pixels.data(), c.width, c.height, stride, c.maxWidth,
                                        c.maxHeight, TimePoint{});
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->width(), c.expectedWidth);
        EXPECT_EQ(frame->height(), c.expectedHeight);
        EXPECT_EQ(frame->bytesPerRow(), std::size_t{c.expectedWidth} * 4);
        EXPECT_EQ(frame->data()[(std::size_t{c.expectedHeight} * c.expectedWidth - 1) * 4], 0x7f);
    }
}

TEST(PixelFrameTest, EveryTargetPixelAveragesTheSourcePixelsItCovers) {
    // 4 × 2 source: columns alternate black and white on the top row, the bottom row is grey,
    // with one bright red pixel; shrunk to 2 × 1 each target pixel covers a 2 × 2 block.
    const std::uint8_t k = 0, w = 255, g = 100;
    const std::vector<std::uint8_t> pixels = {
        k, k, k, 0, w, w, w, 0, k, k, k, 0, w, w, w,   0,  //
        g, g, g, 0, g, g, g, 0, g, g, g, 0, 0, 0, 200, 0,
    };
    const auto frame = shrinkPixels(pixels.data(), 4, 2, 16, 2, 2, TimePoint{});
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->width(), 2u);
    ASSERT_EQ(frame->height(), 1u);
    const std::uint8_t* out = frame->data();
    // (0 + 255 + 100 + 100) / 4, rounded.
    EXPECT_EQ(out[0], 114);
    EXPECT_EQ(out[2], 114);
    // Blue and green: (0 + 255 + 100 + 0) / 4; red: (0 + 255 + 100 + 200) / 4.
    EXPECT_EQ(out[4], 89);
    EXPECT_EQ(out[6], 139);
}

TEST(PixelFrameTest, NothingToShrinkGivesNoFrame) {
    const std::vector<std::uint8_t> pixel(4, 0);
    EXPECT_EQ(shrinkPixels(nullptr, 4, 4, 16, 2, 2, TimePoint{}), nullptr);
    EXPECT_EQ(shrinkPixels(pixel.data(), 0, 1, 4, 2, 2, TimePoint{}), nullptr);
    EXPECT_EQ(shrinkPixels(pixel.data(), 1, 0, 4, 2, 2, TimePoint{}), nullptr);
}

}  // namespace
}  // namespace tovalo
