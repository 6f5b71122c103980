/*
 * Checks what the X server and its window manager provide, using only queries made at call time.
 * Screen recording needs the Composite, DAMAGE and RENDER extensions, with Composite at version
 * 0.2 or later. Accessibility needs a live EWMH check window and _NET_CLIENT_LIST_STACKING among
 * the root's _NET_SUPPORTED atoms. XWayland is detected by asking for its extension by name. Every
 * check returns false once the connection has failed.
 */
#include "platform/x11/x11_permissions.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>

#include <cstdint>
#include <string_view>
#include <utility>

namespace tovalo::x11 {
namespace {

// Reads xcb's per-connection extension data, which libxcb fetches once and keeps; a missing reply
// and an absent extension both count as missing.
bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
    return data != nullptr && data->present != 0;
}

// The single window a 32-bit WINDOW property names, or none when absent or malformed.
xcb_window_t windowProperty(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    // Blocks for the reply. A failed request, a non-WINDOW type, a non-32-bit format or fewer than
    // 4 bytes all give XCB_WINDOW_NONE.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_WINDOW_NONE;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

xcb_get_property_cookie_t requestWindowProperty(xcb_connection_t* connection, xcb_window_t window,
                                                xcb_atom_t property) {
    // Asks for one 32-bit unit of type WINDOW without deleting the property, enough for the single
    // window windowProperty reads.
    return xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
}

}  // namespace

X11Permissions::X11Permissions(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

bool X11Permissions::isScreenRecordingGranted() const {
    xcb_connection_t* c = connection_->get();
    if (connection_->hasFailed() || !hasExtension(c, &xcb_composite_id) ||
        !hasExtension(c, &xcb_damage_id) || !hasExtension(c, &xcb_render_id)) {
        return false;
    }
    // Named window pixmaps came with Composite 0.2.
    Reply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    return version && (version->major_version > 0 || version->minor_version >= 2);
}

bool X11Permissions::isAccessibilityGranted() const {
    if (connection_->hasFailed()) {
        return false;
    }
    xcb_connection_t* c = connection_->get();
    const xcb_atom_t check = connection_->atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = connection_->atom("_NET_SUPPORTED");
    const xcb_atom_t stacking = connection_->atom("_NET_CLIENT_LIST_STACKING");
    // An atom reported as none means these names cannot be used, so no window manager is assumed.
    if (check == XCB_ATOM_NONE || supported == XCB_ATOM_NONE || stacking == XCB_ATOM_NONE) {
        return false;
    }
    const auto rootCheck = requestWindowProperty(c, connection_->root(), check);
    // Both requests go out before either reply is awaited; the supported list is read up to 4096
    // atoms.
    const auto supportedCookie =
        xcb_get_property(c, 0, connection_->root(), supported, XCB_ATOM_ATOM, 0, 4096);

    // A window manager that exited leaves its root property behind: the check window must exist
    // and name itself.
    const xcb_window_t wmWindow = windowProperty(c, rootCheck);
    Reply<xcb_get_property_reply_t> supportedReply(
        xcb_get_property_reply(c, supportedCookie, nullptr));
    // The request to the check window itself is the second round trip. A stale root property names
    // a window that is gone or that does not point back to itself.
    if (wmWindow == XCB_WINDOW_NONE ||
        windowProperty(c, requestWindowProperty(c, wmWindow, check)) != wmWindow) {
        return false;
    }
    if (!supportedReply || supportedReply->type != XCB_ATOM_ATOM || supportedReply->format != 32) {
        return false;
    }
    const auto* atoms =
        static_cast<const xcb_atom_t*>(xcb_get_property_value(supportedReply.get()));
    // The length is in bytes, so the 32-bit atoms number a quarter of it.
    const int count = xcb_get_property_value_length(supportedReply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == stacking) {
            return true;
        }
    }
    return false;
}

bool X11Permissions::isXWaylandServer() const {
    if (connection_->hasFailed()) {
        return false;
    }
    static constexpr std::string_view kName = "XWAYLAND";
    xcb_connection_t* c = connection_->get();
    // Asked by name on each call instead of through xcb's cached extension data.
    Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<std::uint16_t>(kName.size()), kName.data()),
        nullptr));
    return reply && reply->present != 0;
}

}  // namespace tovalo::x11
