#pragma once

// The text of an 8-bit text property (a title, a class, an application id) decoded by its
// type, as ICCCM and EWMH define them: UTF8_STRING is UTF-8 (ill-formed sequences become
// U+FFFD), STRING is ISO 8859-1, COMPOUND_TEXT is decoded as x11_compound_text.h describes; a
// property of any other type is read as UTF-8 too. A property holding a NUL-separated list
// gives its first string. Always valid UTF-8. Plain functions; any thread.

#include <string>
#include <string_view>

namespace tovalo::x11 {

enum class TextEncoding {
    utf8,
    latin1,
    compoundText,
};

std::string decodeTextProperty(std::string_view bytes, TextEncoding encoding);

}  // namespace tovalo::x11
