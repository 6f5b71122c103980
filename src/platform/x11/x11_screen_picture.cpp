#include "platform/x11/x11_screen_picture.h"

#include <algorithm>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_image_read.h"

namespace tovalo::x11 {
namespace {

// The server answers 4 bytes per pixel only for these depths.
bool hasFourBytePixels(xcb_connection_t* connection, xcb_window_t root) {
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem > 0;
         xcb_screen_next(&roots)) {
        if (roots.data->root == root) {
            return roots.data->root_depth == 24 || roots.data->root_depth == 32;
        }
    }
    return false;
}

}  // namespace

std::optional<ScreenPicture> ScreenPicture::take(xcb_connection_t* connection, xcb_window_t root,
                                                 const PixelArea& area) {
    if (area.width <= 0 || area.height <= 0 || !hasFourBytePixels(connection, root)) {
        return std::nullopt;
    }
    ScreenPicture picture;
    picture.width = area.width;
    picture.height = area.height;
    picture.pixels.resize(static_cast<std::size_t>(area.width) *
                          static_cast<std::size_t>(area.height) * 4);
    // A whole screen in one reply stays under the big-requests limit (16 MB of 4-byte units)
    // only up to about 4k; read bands so any monitor fits.
    constexpr std::int32_t kBandPixels = 1 << 21;
    const std::int32_t bandRows = std::max<std::int32_t>(1, kBandPixels / area.width);
    for (std::int32_t row = 0; row < area.height; row += bandRows) {
        const PixelArea band{area.x, area.y + row, area.width,
                             std::min(bandRows, area.height - row)};
        std::uint8_t* into = picture.pixels.data() + static_cast<std::size_t>(row) *
                                                         static_cast<std::size_t>(area.width) * 4;
        if (!readZPixmap(connection, root, band, into)) {
            return std::nullopt;
        }
    }
    return picture;
}

}  // namespace tovalo::x11
