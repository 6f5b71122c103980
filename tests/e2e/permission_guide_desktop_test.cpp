// The permission guide of the real program on a private X server without a window manager: no
// EWMH window manager means no frames to follow, so `tovalo ctl show` opens the main window on
// the Windows tab with the guide instead of the window cards. Once a window manager runs and the
// user comes back to the window, it checks anew and the cards' page replaces the guide. Screenshots
// of both go to $TOVALO_E2E_SCREENSHOTS.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

class PermissionGuideDesktopTest : public TovaloDesktopTest {
  protected:
    static void SetUpTestSuite() {
        XSession::Options options;
        options.windowManager = false;
        if (startDesktop(options)) {
            startTovalo();
        }
    }

    // Without a window manager there is no client list: the main window is the mapped top-level
    // titled "Tovalo".
    std::optional<xcb_window_t> unmanagedMainWindow() {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x().get(), xcb_query_tree(x().get(), x().root()), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                x().get(), xcb_get_window_attributes(x().get(), children[i]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                titleOf(children[i]) == "Tovalo") {
                return children[i];
            }
        }
        return std::nullopt;
    }

    bool windowManagerRuns() {
        Reply<xcb_get_property_reply_t> check(xcb_get_property_reply(
            x().get(),
            xcb_get_property(x().get(), 0, x().root(), x().atom("_NET_SUPPORTING_WM_CHECK"),
                             XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        return check && xcb_get_property_value_length(check.get()) >= 4;
    }

    // The guide marks a missing permission with a red cross; nothing else of ours is that red.
    bool showsMissingMark(const Geometry& content) {
        const auto bgrx = pixels(x().root(), content);
        for (std::size_t i = 0; i + 3 < bgrx.size(); i += 4) {
            const int red = bgrx[i + 2];
            if (red - std::max<int>(bgrx[i], bgrx[i + 1]) > 100) {
                return true;
            }
        }
        return false;
    }

    // The window cards' page has its accent-filled "Apply Pinning" at the bottom-right; the
    // guide has nothing there.
    bool showsApplyButton(const Geometry& content) {
        const auto bgrx = pixels(x().root(), Geometry{content.x + content.width - 30,
                                                      content.y + content.height - 60, 1, 48});
        for (std::size_t i = 0; i + 3 < bgrx.size(); i += 4) {
            if (bgrx[i] - bgrx[i + 2] > 60) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(PermissionGuideDesktopTest, WithoutAWindowManagerTheWindowsTabShowsTheGuideUntilOneRuns) {
    ASSERT_EQ(ctl({"show"}).exitCode, 0);
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(
        session_->waitUntil([&] { return (window = unmanagedMainWindow()).has_value(); }, 20s))
        << "ctl show opened no window";
    auto content = geometryOf(*window);
    ASSERT_TRUE(content);
    EXPECT_TRUE(session_->waitUntil(
        [&] { return showsMissingMark(*content) && !showsApplyButton(*content); }, 10s))
        << "no guide with a missing permission on the Windows tab";
    screenshot("permission-guide-1-no-window-manager");

    // A window manager starts and frames the window; the user works in another window, then
    // comes back to this one, which checks again.
    const pid_t openbox = session_->spawn({"openbox", "--sm-disable"});
    ASSERT_TRUE(session_->waitUntil(
        [&] { return windowManagerRuns() && frameOf(*window) != *window; }, 20s));
    const xcb_window_t other = startXterm("40x5+0+0");
    ASSERT_NE(other, XCB_WINDOW_NONE);
    // The other window takes the focus for certain before ours gets it back: a focus change
    // that lands before the terminal is mapped would leave tovalo active throughout.
    session_->run({"xdotool", "windowactivate", "--sync", std::to_string(other)});
    session_->run({"xdotool", "windowactivate", "--sync", std::to_string(*window)});
    const bool cardsShown = session_->waitUntil(
        [&] {
            content = geometryOf(*window);
            return content && showsApplyButton(*content) && !showsMissingMark(*content);
        },
        15s);
    screenshot("permission-guide-2-window-manager-runs");
    EXPECT_TRUE(cardsShown) << "the guide stayed after a window manager started";
    session_->terminate(openbox);
}

}  // namespace
}  // namespace tovalo::testing
