/*
 * Holds what the picker's capture widgets share: their list, the screen pictures they draw over,
 * and the outline state used when nothing composites. pictureOf reuses the picture of a live
 * widget with the same geometry before taking a new one from the X root window. outlineChanged
 * asks every live widget to redraw the old and the new outline frames.
 */
#include "platform/qt/qt_selection_scene.h"

#include "platform/qt/qt_screen_geometry.h"
#include "platform/qt/qt_selection_capture_widget.h"
#include "platform/qt/qt_x11_connection.h"
#include "platform/x11/x11_screen_picture.h"

namespace tovalo::qt {

std::shared_ptr<const QImage> QtSelectionScene::pictureOf(const QRect& area) {
    for (const auto& guarded : captureWidgets) {
        const QtSelectionCaptureWidget* const widget = guarded.data();
        // Widgets that are gone or cover another area are skipped.
        if (widget == nullptr || widget->geometry() != area) {
            continue;
        }
        // A compositing widget has no picture, so the search goes on.
        if (auto picture = widget->picture()) {
            return picture;
        }
    }
    xcb_connection_t* connection = qtX11Connection();
    // With no X connection there is no picture, and the widget then fills black.
    if (!connection) {
        return nullptr;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The default screen's root window is the source, read over the area's x, y, width and height.
    auto picture = x11::ScreenPicture::take(connection, root,
                                            {area.x(), area.y(), area.width(), area.height()});
    if (!picture) {
        return nullptr;
    }
    // The image keeps the pixels alive through its cleanup function.
    auto* pixels = new std::vector<std::uint8_t>(std::move(picture->pixels));
    // Wraps the bytes without copying them, with rows 4 bytes per pixel; the vector is freed when
    // the image data is released.
    return std::make_shared<const QImage>(
        pixels->data(), picture->width, picture->height, picture->width * 4, QImage::Format_RGB32,
        [](void* data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, pixels);
}

void QtSelectionScene::outlineChanged(const std::optional<SelectionOutlineSurfaceState>& previous) {
    for (const auto& widget : captureWidgets) {
        if (!widget) {
            continue;
        }
        // Both frames are redrawn: the old area to erase the outline and the new one to draw it.
        if (previous) {
            widget->updateScreenRect(previous->frame);
        }
        if (outline) {
            widget->updateScreenRect(outline->frame);
        }
    }
}

}  // namespace tovalo::qt
