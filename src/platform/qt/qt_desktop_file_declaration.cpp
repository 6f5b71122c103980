/*
 * Writes the application's desktop file name as a UTF-8 string property on one X window, looking
 * up the property and type atoms by name, and flushes so the server sees it at once.
 */
#include "platform/qt/qt_desktop_file_declaration.h"

#include <QGuiApplication>

namespace tovalo::qt {

void declareDesktopFile(x11::Connection& connection, xcb_window_t window) {
    const QByteArray name = QGuiApplication::desktopFileName().toUtf8();
    const xcb_atom_t property = connection.atom("_KDE_NET_WM_DESKTOP_FILE");
    const xcb_atom_t type = connection.atom("UTF8_STRING");
    if (name.isEmpty() || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE ||
        type == XCB_ATOM_NONE) {
        return;
    }
    xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(name.size()), name.constData());
    connection.flush();
}

}  // namespace tovalo::qt
