// The overlay's control bar of the real program on a private desktop: a pinned xterm's overlay
// shows its bar in the top-right corner; a click on the menu button (xdotool) opens the menu
// popup, which takes the keyboard although overlays never take the focus: the slider goes to
// its lowest opacity, the corner moves to the bottom right, typed minutes start a countdown the
// bar shows, and Escape closes the menu. The same menu in Chinese (CJK glyphs must render).
// Screenshots of each step go to $TOVALO_E2E_SCREENSHOTS.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

class OverlayControlsDesktopTest : public TovaloDesktopTest {
  protected:
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(session_->run(argv).exitCode, 0);
    }

    // Whether the screen shows something else than the source over `area` (frame coordinates):
    // the bar is drawn there.
    bool barDrawnAt(xcb_window_t frame, const Geometry& frameOnScreen, const Geometry& area) {
        const xcb_pixmap_t pixmap = xcb_generate_id(x().get());
        xcb_composite_name_window_pixmap(x().get(), frame, pixmap);
        const auto source = pixels(pixmap, area);
        xcb_free_pixmap(x().get(), pixmap);
        x().flush();
        const auto screen = pixels(
            x().root(),
            Geometry{frameOnScreen.x + area.x, frameOnScreen.y + area.y, area.width, area.height});
        return !source.empty() && sameFraction(screen, source) < 0.9;
    }

    // The screen over `area` (frame coordinates).
    std::vector<std::uint8_t> screenAt(const Geometry& frameOnScreen, const Geometry& area) {
        return pixels(x().root(), Geometry{frameOnScreen.x + area.x, frameOnScreen.y + area.y,
                                           area.width, area.height});
    }
    bool changedFrom(const std::vector<std::uint8_t>& before, const Geometry& frameOnScreen,
                     const Geometry& area) {
        return sameFraction(screenAt(frameOnScreen, area), before) < 0.9;
    }
};

TEST_F(OverlayControlsDesktopTest, TheBarOpensAMenuThatChangesTheOverlayAndStartsATimer) {
    const xcb_window_t source = startXterm("60x14+80+90");
    ASSERT_NE(source, XCB_WINDOW_NONE);
    ASSERT_EQ(ctl({"pin", std::to_string(source)}).exitCode, 0);
    ASSERT_TRUE(session_->waitUntil([&] { return overlayCovers(source); }, 10s))
        << describeOverlays(source);
    const xcb_window_t frame = frameOf(source);
    const auto g = geometryOf(frame);
    ASSERT_TRUE(g);

    // The bar: inset 12 from the corner, 28 high, at least 70 wide; the countdown widens it
    // towards the overlay's middle.
    const int barTop = 12;
    const int barBottom = g->height - 12 - 28;
    const Geometry topRight{g->width - 12 - 60, barTop + 4, 50, 20};
    const Geometry bottomRight{g->width - 12 - 60, barBottom + 4, 50, 20};
    const Geometry bottomCountdown{g->width - 12 - 70 - 36, barBottom + 6, 30, 16};
    ASSERT_TRUE(session_->waitUntil([&] { return barDrawnAt(frame, *g, topRight); }, 10s));
    // What the corner and the countdown's place show without the bar.
    const auto bottomBefore = screenAt(*g, bottomRight);
    const auto countdownBefore = screenAt(*g, bottomCountdown);
    const auto topWithBar = screenAt(*g, topRight);
    screenshot("overlay-controls-1-bar");

    // The menu button sits at the bar's trailing end.
    const int menuX = g->x + g->width - 12 - 22;
    const int menuY = g->y + barTop + 14;
    xdotool({"mousemove", std::to_string(menuX), std::to_string(menuY)});
    xdotool({"click", "1"});
    ASSERT_TRUE(session_->waitUntil([&] { return overlays().size() >= 2; }, 10s))
        << "the menu popup did not appear";
    screenshot("overlay-controls-2-menu");

    // From the minutes field: back to the slider (lowest), back to the corner radios (down:
    // bottom right, space checks it), forward twice to the minutes field; 1 minute, confirmed
    // with Return. The menu then covers the bar's new corner: Escape closes it first.
    xdotool(
        {"key", "shift+Tab", "Home", "shift+Tab", "Down", "space", "Tab", "Tab", "1", "Return"});
    screenshot("overlay-controls-3-menu-changed");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(session_->waitUntil([&] { return overlays().size() == 1; }, 10s))
        << "Escape did not close the menu";
    EXPECT_TRUE(
        session_->waitUntil([&] { return changedFrom(bottomBefore, *g, bottomRight); }, 10s))
        << "the bar did not move to the bottom right";
    EXPECT_TRUE(changedFrom(topWithBar, *g, topRight));
    EXPECT_TRUE(
        session_->waitUntil([&] { return changedFrom(countdownBefore, *g, bottomCountdown); }, 10s))
        << "no countdown in the bar";
    screenshot("overlay-controls-4-countdown");
}

// Chinese from the start: the preference is written before tovalo starts.
class OverlayControlsChineseDesktopTest : public OverlayControlsDesktopTest {
  protected:
    static void SetUpTestSuite() {
        if (!startDesktop()) {
            return;
        }
        const auto config = session_->home() / ".config" / "tovalo";
        std::filesystem::create_directories(config);
        std::ofstream(config / "preferences.json") << "{\"preferredLanguage\": \"zh-Hans\"}\n";
        startTovalo();
    }
};

TEST_F(OverlayControlsChineseDesktopTest, TheMenuOpensInChinese) {
    const xcb_window_t source = startXterm("60x14+80+90");
    ASSERT_NE(source, XCB_WINDOW_NONE);
    ASSERT_EQ(ctl({"pin", std::to_string(source)}).exitCode, 0);
    ASSERT_TRUE(session_->waitUntil([&] { return overlayCovers(source); }, 10s))
        << describeOverlays(source);
    const auto g = geometryOf(frameOf(source));
    ASSERT_TRUE(g);
    const Geometry topRight{g->width - 12 - 60, 16, 50, 20};
    ASSERT_TRUE(
        session_->waitUntil([&] { return barDrawnAt(frameOf(source), *g, topRight); }, 10s));
    xdotool({"mousemove", std::to_string(g->x + g->width - 12 - 22), std::to_string(g->y + 26)});
    xdotool({"click", "1"});
    ASSERT_TRUE(session_->waitUntil([&] { return overlays().size() >= 2; }, 10s))
        << "the menu popup did not appear";
    xdotool({"key", "2"});
    screenshot("overlay-controls-zh-menu");
    xdotool({"key", "Escape"});
    EXPECT_TRUE(session_->waitUntil([&] { return overlays().size() == 1; }, 10s));
}

}  // namespace
}  // namespace tovalo::testing
