// Where the overlay is meant to be invisible the user sees the window beneath it, also on a
// desktop without a compositing manager (openbox on Xvfb here), where a translucent window would
// show black instead. The screen over a pinned white xterm is sampled all along: from the pin to
// the first picture, while the overlay steps aside for the pointer (hover, the default
// activation mode) and comes back, and while the source moves. It never goes black, and while
// the overlay steps aside the screen shows the xterm itself with nothing of the overlay painted.

#include <xcb/shape.h>

#include <functional>

#include "e2e/tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

// The screen over a window's frame, looked at as often as it can be read.
struct Watch {
    bool done = false;
    // The largest part of the frame seen black at once, 0–1.
    double darkest = 0;
};

class SeeThroughTest : public TovaloDesktopTest {
  protected:
    void SetUp() override {
        TovaloDesktopTest::SetUp();
        if (!IsSkipped()) {
            movePointer(1900, 1060);  // away from every window of the tests
        }
    }

    void movePointer(int x, int y) {
        ASSERT_EQ(
            session_->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).exitCode,
            0);
    }

    // The part of the screen over `client`'s frame that is black.
    double blackOverFrame(xcb_window_t client) {
        const auto frame = geometryOf(frameOf(client));
        if (!frame) {
            return 0;
        }
        const auto screen = pixels(x().root(), *frame);
        std::size_t black = 0;
        for (std::size_t i = 0; i + 3 < screen.size(); i += 4) {
            if (screen[i] < 0x10 && screen[i + 1] < 0x10 && screen[i + 2] < 0x10) {
                ++black;
            }
        }
        return screen.empty() ? 0
                              : static_cast<double>(black) / static_cast<double>(screen.size() / 4);
    }

    // Whether the overlay paints anywhere: its window exists on screen (a non-empty bounding
    // shape); with `besideControlBar`, anywhere larger than its control bar (which stays while
    // the overlay steps aside). Nullopt while there is no overlay.
    std::optional<bool> overlayPaints(bool besideControlBar = false) {
        const auto shown = overlays();
        if (shown.size() != 1) {
            return std::nullopt;
        }
        Reply<xcb_shape_get_rectangles_reply_t> shape(xcb_shape_get_rectangles_reply(
            x().get(), xcb_shape_get_rectangles(x().get(), shown.front(), XCB_SHAPE_SK_BOUNDING),
            nullptr));
        if (!shape) {
            return std::nullopt;
        }
        const auto* rectangles = xcb_shape_get_rectangles_rectangles(shape.get());
        const int count = xcb_shape_get_rectangles_rectangles_length(shape.get());
        if (!besideControlBar) {
            return count > 0;
        }
        return std::any_of(rectangles, rectangles + count,
                           [](const xcb_rectangle_t& r) { return r.height > 48 || r.width > 240; });
    }

    // The screen over the frame shows the source's own pixels. While the overlay steps aside
    // tovalo does not capture, so the test keeps the frame's off-screen copy itself.
    bool showsSource(xcb_window_t client) {
        const xcb_window_t frame = frameOf(client);
        xcb_composite_redirect_window(x().get(), frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        const auto geometry = geometryOf(frame);
        return geometry && sameOutsideControlBar(*geometry, sourcePixels(frame, *geometry));
    }

    // Samples the screen over the frame until `done` holds or `timeout` passes.
    Watch watchUntil(xcb_window_t client, const std::function<bool()>& done,
                     std::chrono::milliseconds timeout) {
        Watch watch;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            watch.darkest = std::max(watch.darkest, blackOverFrame(client));
            if (done()) {
                watch.done = true;
                break;
            }
        }
        return watch;
    }

    // The overlay shows its picture, and the picture is the source's.
    bool mirrorsAndPaints(xcb_window_t client) {
        return overlayPaints().value_or(false) && mirrors(client);
    }

    // Black text on white covers a few percent of an xterm; a black box covers most of it.
    static constexpr double kBlackBox = 0.5;
};

TEST_F(SeeThroughTest, TheScreenOverThePinnedWindowShowsItAndNeverGoesBlack) {
    const xcb_window_t source = startXterm("60x12+200+200");
    ASSERT_NE(source, XCB_WINDOW_NONE);
    const auto frame = geometryOf(frameOf(source));
    ASSERT_TRUE(frame);
    EXPECT_LT(blackOverFrame(source), kBlackBox) << "the xterm itself is white";

    // Before the first picture the overlay shows nothing, then the picture.
    ASSERT_EQ(ctl({"pin", std::to_string(source)}).exitCode, 0);
    const Watch pinned = watchUntil(
        source, [&] { return mirrorsAndPaints(source); }, 10s);
    EXPECT_TRUE(pinned.done) << describeOverlays(source);
    EXPECT_LT(pinned.darkest, kBlackBox) << "black before the first picture";
    screenshot("see-through-1-pinned");

    // The pointer over the overlay: it steps aside and the xterm itself shows.
    movePointer(frame->x + frame->width / 2, frame->y + frame->height / 2);
    const Watch revealed = watchUntil(
        source, [&] { return overlayPaints(true) == false && showsSource(source); }, 10s);
    EXPECT_TRUE(revealed.done) << "the overlay still paints over the xterm";
    EXPECT_LT(revealed.darkest, kBlackBox) << "black while stepping aside";
    EXPECT_LT(blackOverFrame(source), kBlackBox);
    screenshot("see-through-2-revealed");

    // The pointer gone: the live copy comes back.
    movePointer(1900, 1060);
    const Watch back = watchUntil(
        source, [&] { return mirrorsAndPaints(source); }, 10s);
    EXPECT_TRUE(back.done) << describeOverlays(source);
    EXPECT_LT(back.darkest, kBlackBox) << "black while coming back";

    // A move fades the copy out until the source settles; the moving xterm shows meanwhile.
    ASSERT_EQ(session_->run({"xdotool", "windowmove", hex(source), "600", "400"}).exitCode, 0);
    const Watch moved = watchUntil(
        source,
        [&] {
            const auto now = geometryOf(frameOf(source));
            return now && now->x != frame->x && mirrorsAndPaints(source);
        },
        10s);
    EXPECT_TRUE(moved.done) << describeOverlays(source);
    EXPECT_LT(moved.darkest, kBlackBox) << "black while the source moved";
    screenshot("see-through-3-moved");
}

}  // namespace
}  // namespace tovalo::testing
