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
    // Latin-1: each byte is the code point of the same number.
    for (const char ch : first) {
        appendUtf8(text, static_cast<unsigned char>(ch));
    }
    return text;
}

}  // namespace tovalo::x11
