#include "platform/qt/qt_desktop_file_watch.h"

#include <QEvent>
#include <QWidget>

#include "platform/qt/qt_desktop_file_declaration.h"

namespace tovalo::qt {

QtDesktopFileWatch::QtDesktopFileWatch(std::shared_ptr<x11::Connection> connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {}

bool QtDesktopFileWatch::eventFilter(QObject* watched, QEvent* event) {
    // Show reaches a window after its native window exists and before it is mapped, so the
    // desktop sees the entry from the first moment.
    if (event->type() == QEvent::Show && connection_ && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        const bool managed = widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip &&
                             type != Qt::SplashScreen &&
                             !widget->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
        if (managed && widget->internalWinId() != 0) {
            declareDesktopFile(*connection_, static_cast<xcb_window_t>(widget->internalWinId()));
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tovalo::qt
