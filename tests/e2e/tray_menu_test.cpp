// The tray and the global shortcuts of the real program on a private desktop with an XEmbed
// tray host (trayer): the icon docks, a click opens the menu, the window list pins and unpins
// the xterm, "Unpin/Restore All Windows" round-trips, and a shortcut written to the preferences
// toggles all while the xterm has the focus; one held by another program is reported and left
// alone; windows with hostile titles, classes and icons are listed safely. Screenshots of the open
// menu go to $TOVALO_E2E_SCREENSHOTS.

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_windows.h"
#include "platform/x11/x11_keymap.h"
#include "tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

class TrayMenuTest : public TovaloDesktopTest {
  protected:
    static void SetUpTestSuite() {
        if (!startDesktop()) {
            return;
        }
        if (session_->run({"sh", "-c", "command -v trayer"}).exitCode != 0) {
            skipReason_ = "trayer (an XEmbed tray host) is not installed";
            return;
        }
        session_->spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                         "--width", "120", "--height", "28", "--SetDockType", "true"});
        Error error;
        auto connection = x11::Connection::open(session_->displayName(), &error);
        auto keymap = connection ? x11::Keymap::load(connection, &error) : nullptr;
        if (!keymap) {
            skipReason_ = "no keymap: " + error.description;
            return;
        }
        toggleKey_ = keymap->keyCodeOf(XKB_KEY_t);
        heldKey_ = keymap->keyCodeOf(XKB_KEY_h);
        // Another program holds Control-Alt-H before tovalo starts.
        holder_ = connection;
        holder_->check(xcb_grab_key_checked(
            holder_->get(), 1, holder_->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
            static_cast<xcb_keycode_t>(heldKey_), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const auto config = session_->home() / ".config" / "tovalo";
        std::filesystem::create_directories(config);
        std::ofstream(config / "preferences.json")
            << "{\"globalShortcut.toggleWindowUnderMouse\": \"control+alt+#" << toggleKey_
            << "\", \"globalShortcut.startWindowSelection\": \"control+alt+#" << heldKey_
            << "\"}\n";
        startTovalo();
    }

    static void TearDownTestSuite() {
        holder_.reset();
        TovaloDesktopTest::TearDownTestSuite();
    }

    // Windows of tovalo below `parent`, at any depth, that are not top-level.
    std::vector<xcb_window_t> embeddedTovaloWindows(xcb_window_t parent, int depth = 0) {
        std::vector<xcb_window_t> found;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x().get(), xcb_query_tree(x().get(), parent), nullptr));
        if (!tree || depth > 6) {
            return found;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (depth > 0 && classOf(children[i]).find("tovalo") != std::string::npos &&
                isViewable(children[i])) {
                found.push_back(children[i]);
            }
            const auto deeper = embeddedTovaloWindows(children[i], depth + 1);
            found.insert(found.end(), deeper.begin(), deeper.end());
        }
        return found;
    }

    // The docked tray icon: a tovalo window inside the tray host (the main window, managed by
    // the window manager, lies inside its frame and is not it).
    xcb_window_t trayIcon() {
        const auto clients = session_->clientWindows();
        for (const xcb_window_t window : embeddedTovaloWindows(x().root())) {
            if (std::find(clients.begin(), clients.end(), window) == clients.end()) {
                return window;
            }
        }
        return XCB_WINDOW_NONE;
    }

    // Open menus of tovalo: its override-redirect windows that are not an overlay over some
    // client's frame.
    std::vector<xcb_window_t> openMenus() {
        std::vector<Geometry> frames;
        for (const xcb_window_t client : session_->clientWindows()) {
            if (const auto frame = geometryOf(frameOf(client))) {
                frames.push_back(*frame);
            }
        }
        std::vector<xcb_window_t> menus;
        for (const xcb_window_t window : overlays()) {
            const auto geometry = geometryOf(window);
            // A tooltip (the icon's, or one of the main window's) is no menu.
            if (isTooltip(window)) {
                continue;
            }
            if (geometry && geometry->width > 1 &&
                std::find(frames.begin(), frames.end(), *geometry) == frames.end()) {
                menus.push_back(window);
            }
        }
        return menus;
    }

    bool isTooltip(xcb_window_t window) {
        Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(
            x().get(),
            xcb_get_property(x().get(), 0, window, x().atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                             0, 8),
            nullptr));
        if (!type) {
            return false;
        }
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
        const auto count = xcb_get_property_value_length(type.get()) / 4;
        return std::find(atoms, atoms + count, x().atom("_NET_WM_WINDOW_TYPE_TOOLTIP")) !=
               atoms + count;
    }

    // What is open, for failure messages.
    std::string describeMenus() {
        std::ostringstream out;
        out << "open menus:";
        for (const auto menu : openMenus()) {
            if (const auto g = geometryOf(menu)) {
                out << " " << g->width << "x" << g->height << "+" << g->x << "+" << g->y;
            }
        }
        out << "; tray icon " << (trayIcon() == XCB_WINDOW_NONE ? "missing" : "docked");
        return out.str();
    }

    std::string classOf(xcb_window_t window) {
        Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(
            x().get(),
            xcb_get_property(x().get(), 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr));
        if (!wmClass) {
            return {};
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
    }

    bool isViewable(xcb_window_t window) {
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            x().get(), xcb_get_window_attributes(x().get(), window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    int pinnedCount() {
        const auto status = ctl({"status"});
        const auto at = status.output.find("pinned: ");
        return at == std::string::npos ? -1 : std::stoi(status.output.substr(at + 8));
    }

    bool waitFor(const std::function<bool()>& predicate) {
        return session_->waitUntil(predicate, 15s);
    }

    // Clicks the tray icon and waits for the menu.
    bool openTrayMenu() {
        const xcb_window_t icon = trayIcon();
        if (icon == XCB_WINDOW_NONE) {
            return false;
        }
        session_->run({"xdotool", "mousemove", "--window", hex(icon), "4", "4", "click", "1"});
        return waitFor([&] { return openMenus().size() == 1; });
    }

    void closeMenus() {
        for (int i = 0; i < 3 && !openMenus().empty(); ++i) {
            session_->run({"xdotool", "key", "Escape"});
            waitFor([&] { return openMenus().size() < 3 - static_cast<std::size_t>(i); });
        }
        waitFor([&] { return openMenus().empty(); });
    }

    // Opens the window list with its first window selected ("Show Main Window", "Window List",
    // then into the list). The list is built from the windows read when the menu last opened,
    // so an opening may still show "Loading windows…" alone: then it is closed and reopened.
    bool openWindowList() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!openTrayMenu()) {
                return false;
            }
            session_->run({"xdotool", "key", "Down", "Down", "Right"});
            // A header, a separator and at least one window are taller than a lone placeholder.
            if (waitFor([&] { return openMenus().size() == 2; }) && listHeight(openMenus()) >= 50) {
                return true;
            }
            closeMenus();
        }
        return false;
    }

    // The height of the taller open menu.
    int listHeight(const std::vector<xcb_window_t>& menus) {
        int height = 0;
        for (const auto menu : menus) {
            if (const auto g = geometryOf(menu)) {
                height = std::max(height, g->height);
            }
        }
        return height;
    }

    static inline KeyCode toggleKey_ = 0;
    static inline KeyCode heldKey_ = 0;
    static inline std::shared_ptr<x11::Connection> holder_;
};

TEST_F(TrayMenuTest, TheIconDocksAndAClickOpensTheMenu) {
    ASSERT_TRUE(waitFor([&] { return trayIcon() != XCB_WINDOW_NONE; }))
        << "the tray icon never docked in trayer";
    ASSERT_TRUE(openTrayMenu()) << "no menu after clicking the tray icon";
    screenshot("tray-menu");
    closeMenus();
}

TEST_F(TrayMenuTest, TheWindowListPinsAndUnpinsTheXterm) {
    const xcb_window_t xterm = startXterm("80x24+200+200");
    ASSERT_NE(xterm, XCB_WINDOW_NONE);
    ASSERT_TRUE(waitFor([&] { return ctl({"list"}).output.find("source") != std::string::npos; }));

    ASSERT_TRUE(openWindowList()) << "the window list did not open with the xterm in it; "
                                  << describeMenus();
    screenshot("tray-window-list");
    session_->run({"xdotool", "key", "Return"});
    EXPECT_TRUE(waitFor([&] { return overlayCovers(xterm); })) << describeOverlays(xterm);
    EXPECT_EQ(pinnedCount(), 1);
    closeMenus();

    // Again: now marked pinned ("✓"), and choosing it unpins.
    ASSERT_TRUE(openWindowList());
    screenshot("tray-window-list-pinned");
    session_->run({"xdotool", "key", "Return"});
    EXPECT_TRUE(waitFor([&] { return pinnedCount() == 0; }));
    EXPECT_TRUE(waitFor([&] { return !overlayCovers(xterm); }));
    closeMenus();
}

TEST_F(TrayMenuTest, UnpinRestoreAllRoundTripsFromTheMenuAndTheShortcut) {
    const xcb_window_t xterm = startXterm("80x24+200+200");
    ASSERT_NE(xterm, XCB_WINDOW_NONE);
    ASSERT_TRUE(waitFor([&] { return ctl({"pin", hex(xterm)}).exitCode == 0; }));
    ASSERT_TRUE(waitFor([&] { return overlayCovers(xterm); }));

    // The menu: up from nothing selected is "Quit", once more "Unpin/Restore All Windows".
    const auto chooseToggleAll = [&] {
        ASSERT_TRUE(openTrayMenu());
        session_->run({"xdotool", "key", "Up", "Up", "Return"});
        waitFor([&] { return openMenus().empty(); });
    };
    chooseToggleAll();
    EXPECT_TRUE(waitFor([&] { return pinnedCount() == 0; })) << "menu did not unpin all";
    chooseToggleAll();
    EXPECT_TRUE(waitFor([&] { return pinnedCount() == 1 && overlayCovers(xterm); }))
        << "menu did not restore";

    // The shortcut, pressed while the xterm has the focus.
    session_->run({"xdotool", "windowactivate", "--sync", hex(xterm)});
    session_->run({"xdotool", "key", "ctrl+alt+t"});
    EXPECT_TRUE(waitFor([&] { return pinnedCount() == 0; })) << "the shortcut did not unpin all";
    session_->run({"xdotool", "windowactivate", "--sync", hex(xterm)});
    session_->run({"xdotool", "key", "ctrl+alt+t"});
    EXPECT_TRUE(waitFor([&] { return pinnedCount() == 1 && overlayCovers(xterm); }))
        << "the shortcut did not restore";

    // The same through `tovalo ctl toggle-all`.
    auto run = ctl({"toggle-all"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "unpinned 1 window (toggle-all restores them)\n");
    run = ctl({"toggle-all"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "restored 1 window\n");
    EXPECT_TRUE(waitFor([&] { return overlayCovers(xterm); })) << describeOverlays(xterm);
}

TEST_F(TrayMenuTest, TheWindowListShowsHostileWindowsSafely) {
    auto windows = makeHostileWindows(x(), 40, 60, 300, 160);
    const auto id = std::to_string(windows.back()->id());
    ASSERT_TRUE(waitFor([&] { return ctl({"list"}).output.find(id) != std::string::npos; }));

    ASSERT_TRUE(openWindowList()) << describeMenus();
    // The highlight walks the whole list (and wraps), drawing each entry.
    for (std::size_t i = 0; i <= windows.size(); ++i) {
        session_->run({"xdotool", "key", "Down"});
    }
    screenshot("tray-window-list-hostile");
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
    EXPECT_EQ(openMenus().size(), 2u) << describeMenus();
    closeMenus();

    // An entry chosen after one of the listed windows died: tovalo stays up, and a pin ends
    // with its window.
    ASSERT_TRUE(openWindowList());
    windows.front().reset();
    session_->run({"xdotool", "key", "Return"});
    closeMenus();
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
    windows.clear();
    EXPECT_TRUE(waitFor([&] { return pinnedCount() == 0; }));
}

TEST_F(TrayMenuTest, AShortcutHeldByAnotherProgramStaysWithIt) {
    // The other program still gets its key; tovalo started nothing.
    const xcb_window_t xterm = startXterm("80x24+200+200");
    ASSERT_NE(xterm, XCB_WINDOW_NONE);
    session_->run({"xdotool", "key", "ctrl+alt+h"});
    bool heard = false;
    waitFor([&] {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(holder_->get())}) {
            heard = heard || (event->response_type & 0x7f) == XCB_KEY_PRESS;
        }
        return heard;
    });
    EXPECT_TRUE(heard) << "the holder lost its key";
    EXPECT_EQ(pinnedCount(), 0);
}

}  // namespace
}  // namespace tovalo::testing
