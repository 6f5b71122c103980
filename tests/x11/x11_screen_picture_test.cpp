// The picture of the screen the picker dims when no compositing manager runs: the pixels on the
// screen at that moment, in the requested area, and nothing for areas the server cannot give.

#include "platform/x11/x11_screen_picture.h"

#include <gtest/gtest.h>

#include "x11_desktop_fixture.h"

namespace tovalo::x11::testing {
namespace {

class ScreenPictureTest : public X11DesktopTest {
  protected:
    // Where a window's content lies on the root, in pixels.
    PixelArea rootAreaOf(xcb_window_t window) {
        xcb_connection_t* c = connection_->get();
        Reply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, connection_->root(), 0, 0), nullptr));
        if (!g || !t) {
            return {};
        }
        return {t->dst_x, t->dst_y, g->width, g->height};
    }
    static std::uint32_t pixelAt(const ScreenPicture& picture, int x, int y) {
        const std::uint8_t* p =
            picture.pixels.data() +
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
             static_cast<std::size_t>(x)) *
                4;
        return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
};

TEST_F(ScreenPictureTest, HoldsWhatTheScreenShowsInTheArea) {
    auto& client = startPaintClient({"--size", "200x120", "--position", "300,200"});
    ASSERT_TRUE(client.paint(0x3366cc));
    const PixelArea window = rootAreaOf(client.window());
    ASSERT_GT(window.width, 0);

    // The whole screen: the window's pixels where it lies.
    const auto whole =
        ScreenPicture::take(connection_->get(), connection_->root(), {0, 0, 1920, 1080});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 1920);
    EXPECT_EQ(whole->height, 1080);
    ASSERT_EQ(whole->pixels.size(), 1920u * 1080u * 4u);
    EXPECT_EQ(pixelAt(*whole, window.x + 10, window.y + 10), 0x3366ccu);
    EXPECT_EQ(pixelAt(*whole, window.x + window.width - 1, window.y + window.height - 1),
              0x3366ccu);

    // An area starting inside the window: its origin is the area's top-left corner.
    const auto part = ScreenPicture::take(connection_->get(), connection_->root(),
                                          {window.x + 50, window.y + 40, 100, 60});
    ASSERT_TRUE(part);
    EXPECT_EQ(pixelAt(*part, 0, 0), 0x3366ccu);
    EXPECT_EQ(pixelAt(*part, 99, 59), 0x3366ccu);
}

TEST_F(ScreenPictureTest, GivesNothingForAreasTheScreenDoesNotHold) {
    const struct {
        const char* name;
        PixelArea area;
    } cases[] = {
        {"empty", {0, 0, 0, 100}},
        {"negative size", {0, 0, 100, -1}},
        {"reaching past the right edge", {1900, 0, 100, 100}},
        {"wholly beyond the screen", {3000, 3000, 10, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ScreenPicture::take(connection_->get(), connection_->root(), c.area))
            << c.name;
    }
}

}  // namespace
}  // namespace tovalo::x11::testing
