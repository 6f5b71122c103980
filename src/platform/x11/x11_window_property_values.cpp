/*
 * Parses property values that clients wrote freely into icons, insets and class names, bounding
 * every index by the data actually present.
 */
#include "platform/x11/x11_window_property_values.h"

namespace tovalo::x11 {

std::optional<WindowIcon> chooseWindowIcon(std::span<const std::uint32_t> values,
                                           std::uint32_t maxSide) {
    std::optional<WindowIcon> best;
    std::size_t at = 0;
    while (at + 2 <= values.size()) {
        const std::uint32_t width = values[at];
        const std::uint32_t height = values[at + 1];
        const std::size_t count = static_cast<std::size_t>(width) * height;
        // Comparing against what remains after the two header words keeps subspan in range.
        // Example: 10 values with a 2 × 2 image at 0 give count 4 ≤ 8, and the next image starts
        // at 6.
        if (width == 0 || height == 0 || count > values.size() - at - 2) {
            break;
        }
        const bool fits = width <= maxSide && height <= maxSide;
        // The first image is always taken. A fitting image replaces a too-large best, or a fitting
        // one that is narrower. A too-large image replaces a too-large best only when narrower.
        // Only widths are compared. With maxSide 32, images 16, 48, 32 choose 16, keep it, then
        // 32.
        const bool better = !best || (fits && (best->width > maxSide || width > best->width)) ||
                            (!fits && best->width > maxSide && width < best->width);
        if (better) {
            const auto pixels = values.subspan(at + 2, count);
            best = WindowIcon{width, height, {pixels.begin(), pixels.end()}};
        }
        at += 2 + count;
    }
    return best;
}

Rect insetByFrameExtents(const Rect& frame, std::span<const std::uint32_t> extents) {
    if (extents.size() != 4) {
        return frame;
    }
    // left, right, top, bottom: the client draws its own shadow there.
    const double left = extents[0];
    const double right = extents[1];
    const double top = extents[2];
    const double bottom = extents[3];
    // Margins that would use up the whole width or height are ignored.
    if (left + right >= frame.size.width || top + bottom >= frame.size.height) {
        return frame;
    }
    return Rect(frame.origin.x + left, frame.origin.y + top, frame.size.width - left - right,
                frame.size.height - top - bottom);
}

WindowClass decodeWindowClass(std::string_view bytes, TextEncoding encoding) {
    WindowClass result;
    result.instance = decodeTextProperty(bytes, encoding);
    // The class starts after the first NUL; decoding stops again at the next NUL for UTF-8 and
    // Latin-1.
    if (const auto split = bytes.find('\0'); split != std::string_view::npos) {
        result.windowClass = decodeTextProperty(bytes.substr(split + 1), encoding);
    }
    return result;
}

}  // namespace tovalo::x11
