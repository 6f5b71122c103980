/*
 * Limits where a panel's native X window exists on screen by setting its bounding shape through
 * the X shape extension. area_ holds the wanted state: no value means the whole window, and an
 * empty region means nothing. showOnly and showAll send a new state only when it differs from the
 * stored one, and windowRecreated sends the stored state again.
 */
#include "platform/qt/qt_panel_shape.h"

#include <xcb/shape.h>

#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/qt/qt_x11_connection.h"

namespace tovalo::qt {

void QtPanelShape::showOnly(const QRegion& area) {
    // Any empty region becomes the default QRegion, so it compares equal to an empty area that is
    // already stored.
    const QRegion normalized = area.isEmpty() ? QRegion() : area;
    if (area_ == normalized) {
        return;
    }
    area_ = normalized;
    apply();
}

void QtPanelShape::showAll() {
    if (!area_) {
        return;
    }
    area_.reset();
    apply();
}

void QtPanelShape::windowRecreated() {
    if (area_) {
        apply();
    }
}

void QtPanelShape::apply() {
    xcb_connection_t* connection = qtX11Connection();
    const auto window = static_cast<xcb_window_t>(window_->internalWinId());
    // With no X connection, or before the native window exists, nothing is sent. area_ is still
    // kept, so windowRecreated can send it later.
    if (!connection || window == XCB_WINDOW_NONE) {
        return;
    }
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
    if (!shape || !shape->present) {
        return;
    }
    if (!area_) {
        // A none pixmap removes the bounding shape, which restores the window's full rectangle.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0,
                       XCB_PIXMAP_NONE);
    } else if (area_->isEmpty()) {
        // Zero rectangles leave the window with no visible or clickable area.
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
    } else {
        // A region's rectangles come in y-x bands, as the request may then say.
        std::vector<xcb_rectangle_t> rectangles;
        for (const QRect& rect : *area_) {
            // Positions are clamped to the 16-bit signed range and sizes to 16-bit unsigned: an x
            // of 40000 is sent as 32767 and a width of 70000 as 65535.
            rectangles.push_back({static_cast<std::int16_t>(std::clamp(rect.x(), -0x8000, 0x7fff)),
                                  static_cast<std::int16_t>(std::clamp(rect.y(), -0x8000, 0x7fff)),
                                  static_cast<std::uint16_t>(std::min(rect.width(), 0xffff)),
                                  static_cast<std::uint16_t>(std::min(rect.height(), 0xffff))});
        }
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                             static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
    }
    // Flushes so the request reaches the server now instead of at Qt's next flush.
    xcb_flush(connection);
}

}  // namespace tovalo::qt
