/*
 * Decodes, checks, encodes and repairs UTF-8. utf8SequenceAt is the single step the other
 * functions walk with: isValidUtf8 stops at the first ill-formed step. appendSanitizedUtf8 copies
 * valid steps, puts U+FFFD in place of ill-formed ones and tracks the last boundary where a cut
 * mark would still fit; sanitizeUtf8 wraps it in a fresh string. appendUtf8 goes the other way,
 * turning one code point into one to four bytes.
 */
#include "base/utf8.h"

#include <algorithm>

namespace tovalo {

Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // The offset must be in range, because this read is unchecked.
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return {1, true, lead};
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // bounds of the second byte, which differ for some leads
    unsigned char high = 0xBF;
    char32_t codePoint = 0;
    // Leads C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80 to
    // BF are stray continuations. All of these fall to the one-byte ill-formed case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        codePoint = lead & 0x07u;
    } else {
        return {1, false, 0};
    }
    // Returning k, the count of bytes accepted so far, ends the ill-formed part before the failing
    // byte, so that byte is decoded afresh on the next step. For E2 41, 41 fails the continuation
    // range, so the result is {1, false} and 'A' is then read on its own.
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) {
            return {k, false, 0};
        }
        const unsigned char c = byte(i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
            return {k, false, 0};
        }
        // Each continuation byte adds its low six bits below those gathered so far.
        codePoint = (codePoint << 6) | (c & 0x3Fu);
    }
    return {length, true, codePoint};
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        out += kUtf8ReplacementCharacter;
        return;
    }
    const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(text, i);
        if (!sequence.valid) {
            return false;
        }
        i += sequence.length;
    }
    return true;
}

bool appendSanitizedUtf8(std::string& out, std::string_view text, std::size_t maxBytes,
                         std::string_view cutMark) {
    const std::size_t start = out.size();
    // When the mark is longer than maxBytes, the text is cut without a mark.
    const bool marksCut = !cutMark.empty() && maxBytes >= cutMark.size();
    // Text beyond `room` survives only when the whole text fits.
    const std::size_t room = marksCut ? maxBytes - cutMark.size() : maxBytes;
    // This is the last character boundary that leaves room for the mark. It starts at start, so if
    // nothing fits, the result is the mark alone.
    std::size_t cut = start;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(text, i);
        const std::string_view piece =
            sequence.valid ? text.substr(i, sequence.length) : kUtf8ReplacementCharacter;
        // The check comes before the append, so text that fits within maxBytes in full keeps its
        // tail and gets no mark. Example: maxBytes 10 with a three-byte mark gives room 7. On
        // overflow, the output rolls back to the last boundary within 7 bytes and takes the mark,
        // for at most 10 bytes.
        if (out.size() - start + piece.size() > maxBytes) {
            out.resize(cut);
            if (marksCut) {
                out.append(cutMark);
            }
            return true;
        }
        out.append(piece);
        i += sequence.length;
        if (out.size() - start <= room) {
            cut = out.size();
        }
    }
    return false;
}

std::string sanitizeUtf8(std::string_view text, std::size_t maxBytes, std::string_view cutMark) {
    std::string out;
    // This is only a capacity hint, since replacements can grow the output past text.size().
    out.reserve(std::min(text.size(), maxBytes));
    appendSanitizedUtf8(out, text, maxBytes, cutMark);
    return out;
}

}  // namespace tovalo
