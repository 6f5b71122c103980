// The main window of the real program on a private desktop (Xvfb + openbox): it opens at
// launch at its first-time place, `tovalo ctl show` brings it back after it was closed with the
// window manager's close button, at the frame it had and on the tab last chosen; a copy left on
// another virtual desktop is replaced by one on the current desktop; and a second launch shows
// it. Screenshots (English, and Chinese in the second suite) go to $TOVALO_E2E_SCREENSHOTS.

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

class MainWindowDesktopTest : public TovaloDesktopTest {
  protected:
    static std::optional<std::uint32_t> cardinal(xcb_window_t window, const char* property) {
        auto& c = session_->connection();
        Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            c.get(),
            xcb_get_property(c.get(), 0, window, c.atom(property), XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!value || xcb_get_property_value_length(value.get()) < 4) {
            return std::nullopt;
        }
        return *static_cast<const std::uint32_t*>(xcb_get_property_value(value.get()));
    }

    bool waitUntilNoMainWindow() {
        return session_->waitUntil([] { return mainWindows().empty(); }, 15s);
    }

    void run(const std::vector<std::string>& argv) { session_->run(argv); }

    // One pixel of the screen, as red, green, blue.
    std::array<int, 3> pixelAt(int x0, int y0) {
        const auto bgrx = pixels(x().root(), Geometry{x0, y0, 1, 1});
        if (bgrx.size() < 4) {
            return {-1, -1, -1};
        }
        return {bgrx[2], bgrx[1], bgrx[0]};
    }

    // The tint behind a tab (accent blue at 15 % over the light background) is clearly bluer
    // than the plain background.
    bool tabLooksSelected(const Geometry& content, int tabLeft) {
        const auto p = pixelAt(content.x + tabLeft + 10, content.y + 3);
        return p[2] - p[0] > 25;
    }

    // Where the tabs of a bar `width` wide start: three 72-wide tabs 12 apart, centred.
    static int tabLeft(int width, int index) { return (width - 240) / 2 + index * 84; }
};

TEST_F(MainWindowDesktopTest, ClosedWithItsCloseButtonItComesBackWhereItWasOnTheSameTab) {
    const xcb_window_t first = waitForMainWindow();
    ASSERT_NE(first, XCB_WINDOW_NONE) << "no main window at launch";
    // The program's own window is not among the windows it offers to pin.
    const auto listed = ctl({"list"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.output.find(std::to_string(first)), std::string::npos) << listed.output;
    auto content = geometryOf(first);
    ASSERT_TRUE(content);
    // 800 × 600, centred across and 0.6 of the room below it on the 1920 × 1080 screen.
    EXPECT_EQ(*content, (Geometry{560, 192, 800, 600}));
    ASSERT_TRUE(
        session_->waitUntil([&] { return tabLooksSelected(*content, tabLeft(800, 0)); }, 10s))
        << "the Windows tab is not drawn selected";
    screenshot("main-window-1-windows-tab");

    // The About tab, then a move by the window manager.
    run({"xdotool", "mousemove", std::to_string(content->x + tabLeft(800, 2) + 36),
         std::to_string(content->y + 28), "click", "1"});
    ASSERT_TRUE(
        session_->waitUntil([&] { return tabLooksSelected(*content, tabLeft(800, 2)); }, 10s))
        << "the About tab did not get selected";
    EXPECT_FALSE(tabLooksSelected(*content, tabLeft(800, 0)));
    run({"xdotool", "windowmove", "--sync", std::to_string(first), "300", "150"});
    ASSERT_TRUE(session_->waitUntil(
        [&] {
            content = geometryOf(first);
            return content && content->x != 560;
        },
        10s));
    const Geometry moved = *content;

    run({"wmctrl", "-i", "-c", hex(first)});
    ASSERT_TRUE(waitUntilNoMainWindow()) << "the close button did not close it";

    const auto shown = ctl({"show"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, "main window shown\n");
    const xcb_window_t second = waitForMainWindow();
    ASSERT_NE(second, XCB_WINDOW_NONE) << "ctl show did not open it";
    ASSERT_TRUE(session_->waitUntil(
        [&] {
            content = geometryOf(second);
            return content && *content == moved;
        },
        10s))
        << "reopened at " << (content ? content->x : -1) << "," << (content ? content->y : -1)
        << " instead of " << moved.x << "," << moved.y;
    EXPECT_TRUE(session_->waitUntil(
        [&] { return tabLooksSelected(*content, tabLeft(moved.width, 2)); }, 10s))
        << "the tab chosen before was not kept";
    screenshot("main-window-2-reopened-about-tab");
}

TEST_F(MainWindowDesktopTest, ACopyOnAnotherDesktopIsReplacedByOneOnTheCurrentDesktop) {
    const xcb_window_t before = waitForMainWindow();
    ASSERT_NE(before, XCB_WINDOW_NONE);
    run({"wmctrl", "-s", "1"});
    ASSERT_TRUE(session_->waitUntil(
        [&] { return cardinal(x().root(), "_NET_CURRENT_DESKTOP") == 1u; }, 10s));

    ASSERT_EQ(ctl({"show"}).exitCode, 0);

    xcb_window_t after = XCB_WINDOW_NONE;
    EXPECT_TRUE(session_->waitUntil(
        [&] {
            const auto windows = mainWindows();
            after = windows.size() == 1 ? windows.front() : xcb_window_t{XCB_WINDOW_NONE};
            return after != XCB_WINDOW_NONE && after != before;
        },
        15s))
        << mainWindows().size() << " main windows";
    EXPECT_EQ(cardinal(after, "_NET_WM_DESKTOP"), 1u);

    run({"wmctrl", "-s", "0"});
    ASSERT_EQ(ctl({"show"}).exitCode, 0);
    EXPECT_NE(waitForMainWindow(), XCB_WINDOW_NONE);
}

TEST_F(MainWindowDesktopTest, ASecondLaunchShowsTheClosedWindow) {
    const xcb_window_t window = waitForMainWindow();
    ASSERT_NE(window, XCB_WINDOW_NONE);
    run({"wmctrl", "-i", "-c", hex(window)});
    ASSERT_TRUE(waitUntilNoMainWindow());

    const auto second = session_->run({TOVALO_BINARY});

    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(waitForMainWindow(), XCB_WINDOW_NONE) << "the second launch did not show it";
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
}

// Chinese from the start: the preference is written before tovalo starts.
class MainWindowChineseDesktopTest : public MainWindowDesktopTest {
  protected:
    static void SetUpTestSuite() {
        if (!startDesktop()) {
            return;
        }
        const auto config = session_->home() / ".config" / "tovalo";
        std::filesystem::create_directories(config);
        std::ofstream(config / "preferences.json")
            << "{\"preferredLanguage\": \"zh-Hans\", \"appTheme\": \"dark\"}\n";
        startTovalo();
    }
};

TEST_F(MainWindowChineseDesktopTest, TheWindowOpensInChineseAndDark) {
    const xcb_window_t window = waitForMainWindow();
    ASSERT_NE(window, XCB_WINDOW_NONE);
    const auto content = geometryOf(window);
    ASSERT_TRUE(content);
    // The dark background (34, 35, 40) below the tab bar.
    EXPECT_TRUE(session_->waitUntil(
        [&] {
            const auto p = pixelAt(content->x + 20, content->y + 200);
            return p == std::array<int, 3>{34, 35, 40};
        },
        10s));
    screenshot("main-window-zh-dark");
}

}  // namespace
}  // namespace tovalo::testing
