// Window properties as the X11 backend decodes them: titles and classes in any of the text
// types (UTF8_STRING, STRING, COMPOUND_TEXT), frame extents and icons. Any client may publish
// anything, so: every decoded text is valid UTF-8 and proportionate to its input; an icon is a
// whole image taken from inside the property and fits the size asked for when one can; an inset
// frame lies within the frame.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "platform/x11/x11_compound_text.h"
#include "platform/x11/x11_text_property.h"
#include "platform/x11/x11_window_property_values.h"

namespace {

namespace x11 = tovalo::x11;
using tovalo::fuzz::check;

void checkText(std::string_view bytes) {
    for (const auto encoding :
         {x11::TextEncoding::utf8, x11::TextEncoding::latin1, x11::TextEncoding::compoundText}) {
        const std::string text = x11::decodeTextProperty(bytes, encoding);
        check(tovalo::isValidUtf8(text), "a decoded text is UTF-8");
        // Each input byte gives at most one character of at most four bytes.
        check(text.size() <= 4 * bytes.size(), "a decoded text is proportionate");
        const auto windowClass = x11::decodeWindowClass(bytes, encoding);
        check(windowClass.instance == text, "the instance is the first string");
        check(tovalo::isValidUtf8(windowClass.windowClass), "the class is UTF-8");
    }
    const std::string compound = x11::decodeCompoundText(bytes);
    check(tovalo::isValidUtf8(compound), "compound text decodes to UTF-8");
}

void checkIcon(const std::vector<std::uint32_t>& values, std::uint32_t maxSide) {
    const auto icon = x11::chooseWindowIcon(values, maxSide);
    if (!icon) {
        check(values.size() < 2 || values[0] == 0 || values[1] == 0 ||
                  std::uint64_t{values[0]} * values[1] > values.size() - 2,
              "the first whole image is found");
        return;
    }
    check(icon->width > 0 && icon->height > 0, "an icon has pixels");
    check(icon->argb.size() == std::size_t{icon->width} * icon->height, "an icon is whole");
    check(icon->argb.size() + 2 <= values.size(), "an icon comes from the property");
    const auto first = x11::chooseWindowIcon(
        std::vector<std::uint32_t>(
            values.begin(),
            values.begin() + 2 + static_cast<std::ptrdiff_t>(std::size_t{values[0]} * values[1])),
        maxSide);
    check(first.has_value(), "the first image alone is an icon");
    if (first->width <= maxSide && first->height <= maxSide) {
        check(icon->width <= maxSide && icon->height <= maxSide,
              "an icon that fits is preferred to one that does not");
    }
}

void checkExtents(const tovalo::Rect& frame, const std::vector<std::uint32_t>& extents) {
    const tovalo::Rect inset = x11::insetByFrameExtents(frame, extents);
    if (inset == frame) {
        return;
    }
    check(extents.size() == 4, "only four extents inset");
    check(inset.size.width > 0 && inset.size.height > 0, "an inset frame is not empty");
    check(inset.origin.x >= frame.origin.x && inset.origin.y >= frame.origin.y &&
              inset.origin.x + inset.size.width <= frame.origin.x + frame.size.width &&
              inset.origin.y + inset.size.height <= frame.origin.y + frame.size.height,
          "an inset frame lies within the frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovalo::fuzz::FuzzInput input(data, size);
    const std::uint8_t kind = input.byte();
    if (kind % 2 == 0) {
        checkText(input.remainder());
        return 0;
    }
    // A 32-bit property: small numbers often, so that image sizes fit what follows.
    const std::uint32_t maxSide = input.byte();
    const tovalo::Rect frame(input.byte(), input.byte(), input.byte(), input.byte());
    std::vector<std::uint32_t> values;
    while (!input.empty()) {
        const std::uint8_t width = input.byte();
        values.push_back(width < 0xf0 ? width % 16 : input.number32());
    }
    checkIcon(values, maxSide);
    checkExtents(frame, values);
    return 0;
}
