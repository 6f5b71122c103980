/*
 * Tracks whether a compositing manager runs on Qt's X screen by following the owner of that
 * screen's _NET_WM_CM_Sn selection. The constructor reads the owner once into compositing_. If
 * XFixes is present, it then asks for owner-change events on Qt's own connection and installs
 * itself as a native event filter. nativeEventFilter then updates compositing_ from each matching
 * notify. If any setup step fails, no filter is installed and the first reading, if any, stands.
 */
#include "platform/qt/qt_compositing_watch.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <cstdlib>
#include <string>

#include "platform/qt/qt_x11_connection.h"
#include "platform/x11/x11_connection.h"

namespace tovalo::qt {

// What is followed on Qt's connection: the selection's atom and the XFixes event that reports
// a new owner.
struct QtCompositingWatch::Selection {
    // Qt's connection, not owned here.
    xcb_connection_t* connection = nullptr;
    xcb_atom_t atom = XCB_ATOM_NONE;
    // The runtime event code of XFixes SelectionNotify, since extension event codes depend on the
    // server.
    std::uint8_t selectionNotify = 0;
};

namespace {

// The screen Qt opened: the one $DISPLAY names (Qt's default).
int screenNumber() {
    // Screen 0 is the fallback when $DISPLAY cannot be parsed.
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A null name makes xcb read $DISPLAY; a return of 0 means it failed to parse.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    // xcb allocates the host string, and free(nullptr) is a no-op.
    std::free(host);
    return screen;
}

xcb_window_t rootOf(xcb_connection_t* connection, int screen) {
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks the setup's screens up to the index; a screen past the last yields XCB_WINDOW_NONE.
    for (int i = 0; roots.rem > 0; xcb_screen_next(&roots), ++i) {
        if (i == screen) {
            return roots.data->root;
        }
    }
    return XCB_WINDOW_NONE;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    // only_if_exists is 0, so the server creates the atom when no one has made it yet.
    x11::Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool hasOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    x11::Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    // A failed request counts as no owner.
    return reply && reply->owner != XCB_WINDOW_NONE;
}

}  // namespace

QtCompositingWatch::QtCompositingWatch() {
    xcb_connection_t* connection = qtX11Connection();
    // Without an X connection from Qt, compositing_ is left untouched and no events are followed.
    if (!connection) {
        return;
    }
    const int screen = screenNumber();
    const xcb_window_t root = rootOf(connection, screen);
    // For example, screen 0 follows "_NET_WM_CM_S0".
    const xcb_atom_t atom = internAtom(connection, "_NET_WM_CM_S" + std::to_string(screen));
    if (root == XCB_WINDOW_NONE || atom == XCB_ATOM_NONE) {
        return;
    }
    compositing_.set(hasOwner(connection, atom));

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        return;  // read once: a compositor needs XFixes itself, so none will come
    }
    // A client states the version it speaks before its first XFixes request (Qt has, too).
    x11::Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
    if (!version) {
        return;
    }
    // Asks for notifies when the selection gets a new owner, when the owner's window is destroyed,
    // and when the owner's client disconnects, so a compositor that crashes is seen too.
    xcb_xfixes_select_selection_input(connection, root, atom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Flushed so the request reaches the server now instead of waiting for Qt's next flush.
    xcb_flush(connection);
    selection_ = std::make_unique<Selection>(
        Selection{connection, atom,
                  static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY)});
    // Installed only once selection_ is set, which is why the destructor checks selection_ before
    // removing it.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

QtCompositingWatch::~QtCompositingWatch() {
    // The application may already be gone at exit, and then there is no filter to remove.
    if (selection_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool QtCompositingWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                           qintptr* /*result*/) {
    if (!selection_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events sent with SendEvent; it is masked off so those match too.
    if ((event->response_type & 0x7f) != selection_->selectionNotify) {
        return false;
    }
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection == selection_->atom) {
        const bool running = notify->owner != XCB_WINDOW_NONE;
        // Sets only on a real change, so subscribers hear of transitions, not repeats.
        if (running != compositing_.get()) {
            compositing_.set(running);
        }
    }
    // Never consumes the event, so Qt still sees it.
    return false;  // Qt follows the same selection for itself
}

}  // namespace tovalo::qt
