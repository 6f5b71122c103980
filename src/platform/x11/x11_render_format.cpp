/*
 * Finds a RENDER picture format for a drawable: first the format the server lists for its visual,
 * then the standard ARGB32 format for depth 32 or RGB24 for any other depth. The format list comes
 * through xcb-renderutil, and a missing list yields XCB_NONE.
 */
#include "platform/x11/x11_render_format.h"

#include <xcb/xcb_renderutil.h>

namespace tovalo::x11 {

xcb_render_pictformat_t renderFormatFor(xcb_connection_t* connection, xcb_visualid_t visual,
                                        std::uint8_t depth) {
    // Cached per connection by the library.
    const xcb_render_query_pict_formats_reply_t* formats =
        xcb_render_util_query_formats(connection);
    if (!formats) {
        return XCB_NONE;
    }
    if (visual != XCB_NONE) {
        if (const xcb_render_pictvisual_t* found =
                xcb_render_util_find_visual_format(formats, visual)) {
            return found->format;
        }
    }
    const xcb_pict_standard_t standard =
        depth == 32 ? XCB_PICT_STANDARD_ARGB_32 : XCB_PICT_STANDARD_RGB_24;
    const xcb_render_pictforminfo_t* info = xcb_render_util_find_standard_format(formats, standard);
    return info ? info->id : xcb_render_pictformat_t{XCB_NONE};
}

}  // namespace tovalo::x11
