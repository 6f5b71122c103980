/*
 * Reads client windows' properties and geometry over one shared connection. It covers
 * front-to-back order and the current desktop from the root's window manager properties, and a
 * window's top-level frame found by walking up the tree. It also gives bounds with the client's
 * _GTK_FRAME_EXTENTS margins inset, a full ClientWindowInfo, and an icon. read sends all its
 * property requests before taking any reply, so they overlap instead of waiting one after another.
 * takeProperty turns an absent or wrongly typed property into nullptr, and numbersOf turns
 * anything not 32-bit into an empty list, so callers treat missing and malformed values alike.
 */
#include "platform/x11/x11_client_window_reader.h"

#include <algorithm>

#include "platform/x11/x11_text_property.h"
#include "platform/x11/x11_window_property_values.h"

namespace tovalo::x11 {

namespace {

using PropertyReply = Reply<xcb_get_property_reply_t>;

// longLength counts 32-bit units, so the default asks for up to 4096 bytes; a longer value comes
// back cut short.
xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type,
                                          std::uint32_t longLength = 1024) {
    return xcb_get_property(c, 0, window, property, type, 0, longLength);
}

// Any protocol error is discarded: a destroyed window gives a null reply, just as a missing
// property does.
PropertyReply takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(c, cookie, &error));
    std::free(error);
    // Absent, or present with another type than asked for (then only its size is told).
    if (reply &&
        (reply->type == XCB_ATOM_NONE || (reply->value_len == 0 && reply->bytes_after > 0))) {
        return nullptr;
    }
    return reply;
}

// For example, a 32-bit property of 12 bytes gives three numbers; a null reply or an 8- or 16-bit
// property gives an empty list.
std::vector<std::uint32_t> numbersOf(const PropertyReply& reply) {
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return {values, values + count};
}

// Needs a non-null reply; the view points into the reply and is valid only while that reply lives.
std::string_view bytesOf(const PropertyReply& reply) {
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

// A None atom never counts as contained.
bool contains(const std::vector<std::uint32_t>& values, xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::find(values.begin(), values.end(), atom) != values.end();
}

}  // namespace

// An unknown desktop on either side counts as current, and a window on all desktops matches any.
// For example, desktop 2 with current desktop 1 is off screen even when viewable.
bool ClientWindowInfo::isOnScreen(std::optional<std::uint32_t> currentDesktop) const {
    const bool onCurrentDesktop =
        !desktop || !currentDesktop || *desktop == kAllDesktops || *desktop == *currentDesktop;
    return viewable && onCurrentDesktop && !hidden;
}

ClientWindowReader::ClientWindowReader(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

// nullopt for an absent, mismatched or non-32-bit property; a property that exists but is empty
// gives an empty vector.
std::optional<std::vector<std::uint32_t>> ClientWindowReader::cardinals(xcb_window_t window,
                                                                        xcb_atom_t property,
                                                                        xcb_atom_t type) const {
    auto* c = connection_->get();
    auto reply = takeProperty(c, requestProperty(c, window, property, type));
    if (!reply || reply->format != 32) {
        return std::nullopt;
    }
    return numbersOf(reply);
}

// Prefers the stacking list, reversed so the front window comes first, and falls back to
// _NET_CLIENT_LIST, whose order is not stacking order. With neither property the result is an
// empty list; nullopt comes only from a failed connection.
std::optional<std::vector<xcb_window_t>> ClientWindowReader::clientWindowsFrontToBack() const {
    if (connection_->hasFailed()) {
        return std::nullopt;
    }
    const xcb_window_t root = connection_->root();
    auto stacking =
        cardinals(root, connection_->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (stacking) {
        // Published bottom to top.
        std::reverse(stacking->begin(), stacking->end());
        return stacking;
    }
    auto list = cardinals(root, connection_->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    // Checked again because the reads may have broken the connection, which would otherwise look
    // like a desktop without windows.
    if (connection_->hasFailed()) {
        return std::nullopt;
    }
    return list ? *list : std::vector<xcb_window_t>{};
}

std::optional<std::uint32_t> ClientWindowReader::currentDesktop() const {
    auto value = cardinals(connection_->root(), connection_->atom("_NET_CURRENT_DESKTOP"),
                           XCB_ATOM_CARDINAL);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value->front();
}

xcb_window_t ClientWindowReader::activeWindow() const {
    auto value =
        cardinals(connection_->root(), connection_->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // XCB_WINDOW_NONE when no window manager publishes an active window.
    return value && !value->empty() ? value->front() : xcb_window_t{XCB_WINDOW_NONE};
}

// Climbs parents until the window whose parent is the root; the root, and a direct child of it,
// come back unchanged. The climb is bounded to 16 levels, after which the window reached is
// returned. nullopt as soon as a tree query fails, as for a destroyed window.
std::optional<xcb_window_t> ClientWindowReader::frameOf(xcb_window_t window) const {
    auto* c = connection_->get();
    const xcb_window_t root = connection_->root();
    xcb_window_t current = window;
    // Reparenting window managers nest a client one or two levels below the root.
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        if (current == root || tree->parent == root || tree->parent == XCB_WINDOW_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return current;
}

std::optional<Rect> ClientWindowReader::frameBounds(
    xcb_window_t frame, const std::vector<std::uint32_t>& extents) const {
    auto* c = connection_->get();
    auto geometryCookie = xcb_get_geometry(c, frame);
    // Both requests go out before either reply is awaited. Translating (0, 0) gives the origin in
    // root coordinates inside the frame's X border, matching geometry's border-exclusive width and
    // height.
    auto originCookie = xcb_translate_coordinates(c, frame, connection_->root(), 0, 0);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (!geometry || !origin) {
        return std::nullopt;
    }
    return insetByFrameExtents(
        Rect(origin->dst_x, origin->dst_y, geometry->width, geometry->height), extents);
}

// Static forwarder to x11::insetByFrameExtents, usable without a reader instance.
Rect ClientWindowReader::insetByFrameExtents(const Rect& frame,
                                             const std::vector<std::uint32_t>& extents) {
    return x11::insetByFrameExtents(frame, extents);
}

// STRING is Latin-1 per the ICCCM and COMPOUND_TEXT is named explicitly; every other type,
// UTF8_STRING included, is decoded as UTF-8.
TextEncoding ClientWindowReader::encodingOf(xcb_atom_t type) const {
    if (type == XCB_ATOM_STRING) {
        return TextEncoding::latin1;
    }
    if (type == connection_->atom("COMPOUND_TEXT")) {
        return TextEncoding::compoundText;
    }
    return TextEncoding::utf8;
}

// Only 8-bit properties are text; anything else gives nullopt, so read can try WM_NAME after
// _NET_WM_NAME.
std::optional<std::string> ClientWindowReader::text(const PropertyReply& reply) const {
    if (!reply || reply->format != 8) {
        return std::nullopt;
    }
    return decodeTextProperty(bytesOf(reply), encodingOf(reply->type));
}

// At most four cardinals are asked for; an absent property gives an empty list, which
// insetByFrameExtents then receives.
std::vector<std::uint32_t> ClientWindowReader::frameExtents(xcb_window_t window) const {
    auto* c = connection_->get();
    return numbersOf(takeProperty(
        c,
        requestProperty(c, window, connection_->atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4)));
}

// The extents come from the client and the geometry from its frame.
std::optional<Rect> ClientWindowReader::bounds(xcb_window_t window) const {
    const auto extents = frameExtents(window);
    const auto frame = frameOf(window);
    if (!frame) {
        return std::nullopt;
    }
    return frameBounds(*frame, extents);
}

int ClientWindowReader::layerFor(const std::vector<std::uint32_t>& windowTypes) const {
    struct Mapping {
        const char* atom;
        int layer;
    };
    static constexpr Mapping kMappings[] = {
        {"_NET_WM_WINDOW_TYPE_NORMAL", WindowLayer::normal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", WindowLayer::normal},
        {"_NET_WM_WINDOW_TYPE_UTILITY", WindowLayer::normal},
        {"_NET_WM_WINDOW_TYPE_TOOLBAR", WindowLayer::normal},
        {"_NET_WM_WINDOW_TYPE_SPLASH", WindowLayer::normal},
        {"_NET_WM_WINDOW_TYPE_DESKTOP", WindowLayer::desktop},
        {"_NET_WM_WINDOW_TYPE_DOCK", WindowLayer::dock},
        {"_NET_WM_WINDOW_TYPE_NOTIFICATION", WindowLayer::notification},
        {"_NET_WM_WINDOW_TYPE_MENU", WindowLayer::menu},
        {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", WindowLayer::menu},
        {"_NET_WM_WINDOW_TYPE_POPUP_MENU", WindowLayer::menu},
        {"_NET_WM_WINDOW_TYPE_COMBO", WindowLayer::menu},
        {"_NET_WM_WINDOW_TYPE_TOOLTIP", WindowLayer::tooltip},
        {"_NET_WM_WINDOW_TYPE_DND", WindowLayer::tooltip},
    };
    // The list is in order of preference: the first type known decides.
    for (const auto type : windowTypes) {
        for (const auto& mapping : kMappings) {
            if (connection_->atom(mapping.atom) == type) {
                return mapping.layer;
            }
        }
    }
    return WindowLayer::normal;
}

// Every property reply is taken before attributes are checked, so no cookie is left unread when
// the window turns out to be missing.
std::optional<ClientWindowInfo> ClientWindowReader::read(xcb_window_t window) const {
    auto* c = connection_->get();
    Connection& x = *connection_;
    auto attributesCookie = xcb_get_window_attributes(c, window);
    // Any type: titles come as UTF8_STRING, STRING or COMPOUND_TEXT whatever the property.
    auto netNameCookie = requestProperty(c, window, x.atom("_NET_WM_NAME"), XCB_ATOM_ANY);
    auto nameCookie = requestProperty(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    auto pidCookie = requestProperty(c, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    auto typeCookie = requestProperty(c, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    const xcb_atom_t opacityAtom = x.atom("_NET_WM_WINDOW_OPACITY");
    auto opacityCookie = requestProperty(c, window, opacityAtom, XCB_ATOM_CARDINAL, 1);
    auto desktopCookie =
        requestProperty(c, window, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    auto stateCookie = requestProperty(c, window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    auto wmStateCookie = requestProperty(c, window, x.atom("WM_STATE"), XCB_ATOM_ANY, 2);
    auto extentsCookie =
        requestProperty(c, window, x.atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    auto classCookie = requestProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_ANY);
    auto gtkIDCookie = requestProperty(c, window, x.atom("_GTK_APPLICATION_ID"), XCB_ATOM_ANY);
    auto kdeCookie = requestProperty(c, window, x.atom("_KDE_NET_WM_DESKTOP_FILE"), XCB_ATOM_ANY);

    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    auto netName = takeProperty(c, netNameCookie);
    auto name = takeProperty(c, nameCookie);
    auto pid = numbersOf(takeProperty(c, pidCookie));
    auto types = numbersOf(takeProperty(c, typeCookie));
    auto opacity = numbersOf(takeProperty(c, opacityCookie));
    auto desktop = numbersOf(takeProperty(c, desktopCookie));
    auto states = numbersOf(takeProperty(c, stateCookie));
    auto wmState = numbersOf(takeProperty(c, wmStateCookie));
    auto extents = numbersOf(takeProperty(c, extentsCookie));
    auto wmClass = takeProperty(c, classCookie);
    auto gtkID = takeProperty(c, gtkIDCookie);
    auto kde = takeProperty(c, kdeCookie);
    if (!attributes) {
        return std::nullopt;
    }

    ClientWindowInfo info;
    info.window = window;
    // _NET_WM_NAME is preferred, and WM_NAME is used only when it is absent or not 8-bit.
    info.title = text(netName);
    if (!info.title) {
        info.title = text(name);
    }
    if (!pid.empty()) {
        info.pid = static_cast<ProcessID>(pid.front());
    }
    // The root is the desktop's background, behind every window.
    info.layer = window == x.root() ? WindowLayer::desktop : layerFor(types);
    if (!desktop.empty()) {
        info.desktop = desktop.front();
    }
    // Only VIEWABLE counts, so a mapped window under an unmapped ancestor is not viewable.
    info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    info.hidden = contains(states, x.atom("_NET_WM_STATE_HIDDEN"));
    info.fullScreen = contains(states, x.atom("_NET_WM_STATE_FULLSCREEN"));
    if (!wmState.empty()) {
        info.wmState = wmState.front();
    }
    if (wmClass && wmClass->format == 8) {
        auto decoded = decodeWindowClass(bytesOf(wmClass), encodingOf(wmClass->type));
        info.wmClassInstance = std::move(decoded.instance);
        info.wmClassClass = std::move(decoded.windowClass);
    }
    // Absent identifiers become empty strings rather than nullopt.
    info.gtkApplicationID = text(gtkID).value_or("");
    info.kdeDesktopFile = text(kde).value_or("");

    const auto frame = frameOf(window);
    if (!frame) {
        return std::nullopt;
    }
    info.frame = *frame;
    if (opacity.empty() && *frame != window) {
        // Compositing window managers copy the client's opacity to the frame.
        opacity = cardinals(*frame, opacityAtom, XCB_ATOM_CARDINAL).value_or(opacity);
    }
    if (!opacity.empty()) {
        // The largest cardinal, 4294967295, maps to 1.0; for example, 2147483647 gives about 0.5.
        info.alpha = static_cast<double>(opacity.front()) / 4294967295.0;
    }
    // A frame or geometry lookup that fails, as when the window is destroyed meanwhile, gives
    // nullopt rather than partial info.
    const auto bounds = frameBounds(*frame, extents);
    if (!bounds) {
        return std::nullopt;
    }
    info.bounds = *bounds;
    return info;
}

std::optional<ClientWindowReader::Icon> ClientWindowReader::icon(xcb_window_t window,
                                                                 std::uint32_t maxSide) const {
    auto* c = connection_->get();
    // Icons can be large: up to 4 MB of pixels.
    auto reply = takeProperty(c, requestProperty(c, window, connection_->atom("_NET_WM_ICON"),
                                                 XCB_ATOM_CARDINAL, 1024 * 1024));
    // An absent, cut-short or non-32-bit property reaches chooseWindowIcon as an empty or partial
    // list of numbers.
    return chooseWindowIcon(numbersOf(reply), maxSide);
}

}  // namespace tovalo::x11
