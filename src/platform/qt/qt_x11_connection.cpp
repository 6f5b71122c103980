/*
 * Returns Qt's own xcb connection, or null without a Qt application or when Qt is not running on
 * X11.
 */
#include "platform/qt/qt_x11_connection.h"

#include <QGuiApplication>

namespace tovalo::qt {

xcb_connection_t* qtX11Connection() {
    auto* application =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return application ? application->connection() : nullptr;
}

}  // namespace tovalo::qt
