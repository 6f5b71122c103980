#include "platform/x11/x11_text_property.h"

#include "base/utf8.h"
#include "platform/x11/x11_compound_text.h"

namespace tovalo::x11 {

std::string decodeTextProperty(std::string_view bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::compoundText) {
        return decodeCompoundText(bytes);
    }
    const std::string_view first = bytes.substr(0, bytes.find('\0'));
    if (encoding == TextEncoding::utf8) {
        return sanitizeUtf8(first);
    }
    std::string text;
    text.reserve(first.size());
    for (const char ch : first) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            text.push_back(ch);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

}  // namespace tovalo::x11
