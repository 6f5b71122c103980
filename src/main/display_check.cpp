/*
 * Tests a DISPLAY value by opening an XCB connection and closing it again at once, so the answer
 * reflects whether a server actually accepts this client. Unset and empty values are reported
 * without connecting. A connection error code is turned into a readable reason through whyNot, and
 * the hint about the demo script is added at the end.
 */
#include "main/display_check.h"

#include <xcb/xcb.h>

#include "base/terminal_text.h"

namespace tovalo {
namespace {

constexpr const char* kHowToTry =
    ". Tovalo needs an X11 session; to try it without one, run ./scripts/demo from a checkout.";

std::string whyNot(int xcbError) {
    switch (xcbError) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "it is not a display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "that X server has no such screen";
        case XCB_CONN_ERROR:
            return "no X server answers there, or it refuses this user";
        default:
            return "the X server refused the connection";
    }
}

}  // namespace

std::optional<std::string> problemWithDisplay(const char* display) {
    if (display == nullptr) {
        return std::string("tovalo: no X display: DISPLAY is not set") + kHowToTry;
    }
    if (*display == '\0') {
        return std::string("tovalo: no X display: DISPLAY is empty") + kHowToTry;
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display, &screen);
    int error = xcb_connection_has_error(connection);
    // screen holds the number parsed from the display name, and any value at or above the count of
    // roots is reported as the invalid-screen case; for example, screen 3 on a server with one
    // root.
    if (error == 0 && screen >= xcb_setup_roots_length(xcb_get_setup(connection))) {
        error = XCB_CONN_CLOSED_INVALID_SCREEN;
    }
    // The connection is released whether or not it failed, before the result is used.
    xcb_disconnect(connection);
    if (error == 0) {
        return std::nullopt;
    }
    return "tovalo: cannot use the X display \"" + terminalSafeText(display) +
           "\" named by DISPLAY: " + whyNot(error) + kHowToTry;
}

}  // namespace tovalo
