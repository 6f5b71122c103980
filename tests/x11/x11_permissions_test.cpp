// The pinning permissions on X11, read from the server as it is at each call: capture needs
// Composite, DAMAGE and RENDER (Xvfb has them); following windows needs a running EWMH window
// manager that keeps the stacking list. A window manager that went away leaves its root
// properties behind; they must not count.

#include "platform/x11/x11_permissions.h"

#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "support/x11/x_session.h"
#include "x11_desktop_fixture.h"

namespace tovalo::x11::testing {
namespace {

void setWindowProperty(Connection& c, xcb_window_t window, const char* name, xcb_window_t value) {
    xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, window, c.atom(name), XCB_ATOM_WINDOW, 32,
                        1, &value);
}

void setSupported(Connection& c, const std::vector<std::string>& names) {
    std::vector<xcb_atom_t> atoms;
    for (const auto& name : names) {
        atoms.push_back(c.atom(name));
    }
    xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, c.root(), c.atom("_NET_SUPPORTED"),
                        XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

// Once it returns the server has carried out every request the connection sent before.
void roundTrip(Connection& c) {
    Reply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
}

xcb_window_t createWindow(Connection& c) {
    const xcb_window_t window = xcb_generate_id(c.get());
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, window, c.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    return window;
}

TEST(X11PermissionsTest, AccessibilityNeedsALiveWindowManagerThatKeepsTheStackingList) {
    std::string skipReason;
    auto session = tovalo::testing::XSession::start({.windowManager = false}, &skipReason);
    if (!session) {
        GTEST_SKIP() << skipReason;
    }
    Error error;
    auto connection = Connection::open(session->displayName(), &error);
    ASSERT_TRUE(connection) << error.description;
    const X11Permissions permissions(connection);
    // What a window manager would publish, written by a stand-in client of the test.
    auto& fake = session->connection();

    EXPECT_TRUE(permissions.isScreenRecordingGranted()) << "Xvfb offers Composite, DAMAGE, RENDER";
    EXPECT_FALSE(permissions.isXWaylandServer()) << "Xvfb is no Wayland compositor's server";
    EXPECT_FALSE(permissions.isAccessibilityGranted()) << "no window manager runs";

    const xcb_window_t check = createWindow(fake);
    const xcb_window_t other = createWindow(fake);
    const xcb_window_t gone = createWindow(fake);
    xcb_destroy_window(fake.get(), gone);
    struct Case {
        const char* name;
        xcb_window_t rootCheck;
        xcb_window_t checkOfCheckWindow;
        std::vector<std::string> supported;
        bool granted;
    };
    const Case cases[] = {
        {"complete", check, check, {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST_STACKING"}, true},
        {"no stacking list", check, check, {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST"}, false},
        {"check window names another", check, other, {"_NET_CLIENT_LIST_STACKING"}, false},
        {"check window gone (manager exited)", gone, check, {"_NET_CLIENT_LIST_STACKING"}, false},
    };
    for (const auto& c : cases) {
        setWindowProperty(fake, fake.root(), "_NET_SUPPORTING_WM_CHECK", c.rootCheck);
        setWindowProperty(fake, check, "_NET_SUPPORTING_WM_CHECK", c.checkOfCheckWindow);
        setSupported(fake, c.supported);
        fake.flush();
        roundTrip(fake);
        EXPECT_EQ(permissions.isAccessibilityGranted(), c.granted) << c.name;
    }

    // A real window manager, started after the program, is noticed at the next check.
    const pid_t openbox = session->spawn({"openbox"});
    EXPECT_TRUE(session->waitUntil([&] { return permissions.isAccessibilityGranted(); }, 20s))
        << "openbox not recognised";
    session->terminate(openbox);
    EXPECT_TRUE(session->waitUntil([&] { return !permissions.isAccessibilityGranted(); }, 20s))
        << "a window manager that exited still counts";
}

}  // namespace
}  // namespace tovalo::x11::testing
