/*
 * Watches the raw XCB events Qt receives and turns Escape presses reported against the root window
 * into a queued call of the picker's handler. The handler lives in a shared_ptr that posted calls
 * hold only weakly, and the destructor also empties it. A report posted before the filter went
 * away therefore does nothing when it runs.
 */
#include "platform/qt/qt_selection_key_filter.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tovalo::qt {

QtSelectionKeyFilter::QtSelectionKeyFilter(xcb_window_t root,
                                           std::function<bool(xcb_keycode_t)> isEscape,
                                           std::function<void()> onEscape)
    : root_(root),
      isEscape_(std::move(isEscape)),
      onEscape_(std::make_shared<std::function<void()>>(std::move(onEscape))) {
    // From here every native event passes through nativeEventFilter until the destructor removes
    // the filter.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

QtSelectionKeyFilter::~QtSelectionKeyFilter() {
    *onEscape_ = nullptr;
    // During teardown the application object may be gone already, and then there is nothing to
    // remove the filter from.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool QtSelectionKeyFilter::nativeEventFilter(const QByteArray& eventType, void* message,
                                             qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent by another client; masking it treats those
    // like real presses.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Presses for other windows and keys that are not Escape go on to Qt.
    if (press->event != root_ || !isEscape_(press->detail)) {
        return false;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr<std::function<void()>>(onEscape_)] {
            const auto onEscape = weak.lock();
            if (onEscape && *onEscape) {
                (*onEscape)();
            }
        },
        Qt::QueuedConnection);
    // True stops Qt from handling this press any further.
    return true;
}

}  // namespace tovalo::qt
