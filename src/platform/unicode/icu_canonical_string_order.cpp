// The canonical order on ICU: its normalizer composes (NFC) by the Unicode data it ships with.

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>

#include "base/canonical_string_order.h"
#include "base/utf8.h"

namespace tovalo {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The project's own repair first, so ill-formed input becomes U+FFFD the same way everywhere.
icu::UnicodeString toUnicode(std::string_view utf8) {
    const std::string valid = isValidUtf8(utf8) ? std::string(utf8) : sanitizeUtf8(utf8);
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(valid.data(), static_cast<std::int32_t>(valid.size())));
}

}  // namespace

std::u32string canonicalComposition(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString composed;
    if (U_SUCCESS(status)) {
        composed = nfc->normalize(toUnicode(utf8), status);
    }
    if (U_FAILURE(status)) {
        // ICU's data is built into the library; a failure here means no memory. The text then
        // orders as it was written.
        composed = toUnicode(utf8);
    }
    std::u32string out;
    out.reserve(static_cast<std::size_t>(composed.countChar32()));
    for (std::int32_t i = 0; i < composed.length(); i = composed.moveIndex32(i, 1)) {
        out.push_back(static_cast<char32_t>(composed.char32At(i)));
    }
    return out;
}

int compareCanonically(std::string_view a, std::string_view b) {
    // ASCII is its own canonical form, and byte order is code-point order.
    if (isAscii(a) && isAscii(b)) {
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const int c = canonicalComposition(a).compare(canonicalComposition(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace tovalo
