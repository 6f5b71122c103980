/*
 * Fetches a rectangle of a drawable with GetImage in Z-pixmap format and copies width × height × 4
 * bytes of its data into the caller's buffer, refusing areas whose origin or size the protocol's
 * 16-bit fields cannot carry.
 */
#include "platform/x11/x11_image_read.h"

#include <cstring>

#include "platform/x11/x11_connection.h"

namespace tovalo::x11 {

bool readZPixmap(xcb_connection_t* connection, xcb_drawable_t drawable, const PixelArea& area,
                 std::uint8_t* into) {
    // x and y are sent as signed 16-bit values and width and height as unsigned 16-bit ones;
    // anything outside those ranges would be truncated by the casts below.
    if (area.width <= 0 || area.height <= 0 || area.width > 0xffff || area.height > 0xffff ||
        area.x < -0x8000 || area.x > 0x7fff || area.y < -0x8000 || area.y > 0x7fff) {
        return false;
    }
    // Computed in size_t; the largest accepted area, 65535 × 65535 × 4, fits in a 64-bit size_t.
    const std::size_t bytes =
        static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4;
    xcb_generic_error_t* rawError = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                      static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                      static_cast<std::uint16_t>(area.width),
                      static_cast<std::uint16_t>(area.height), ~0u),
        &rawError));
    // Wrapped so the error is freed whether or not the reply arrived.
    Reply<xcb_generic_error_t> error(rawError);
    // A reply shorter than four bytes per pixel (for example from a drawable of lower depth) is
    // rejected rather than read past its end.
    if (!reply || error ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < bytes) {
        return false;
    }
    std::memcpy(into, xcb_get_image_data(reply.get()), bytes);
    return true;
}

}  // namespace tovalo::x11
