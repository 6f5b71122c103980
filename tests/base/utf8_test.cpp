/*
 * Checks the UTF-8 helpers. sanitizeUtf8 replaces ill-formed bytes with U+FFFD and cuts to a byte
 * bound without splitting a character, optionally ending cut text with a mark. appendSanitizedUtf8
 * applies the bound to the new text only and reports whether it cut. isValidUtf8 agrees with what
 * sanitizing would change. appendUtf8 encodes one code point, and utf8SequenceAt reads it back.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tovalo {
namespace {

// Both strings are three bytes long, and the bound arithmetic in the cases below depends on that.
const std::string kFffd = "\xEF\xBF\xBD";
const std::string kEllipsis = "\xE2\x80\xA6";

struct SanitizeCase {
    const char* name;
    std::string input;
    // Upper limit on output bytes, counting any replacement and any cut mark.
    std::size_t maxBytes;
    std::string expected;
};

// An overlong or out-of-range sequence gives one replacement per byte, while a valid start cut
// short gives a single replacement. At bound 4, "ab" plus a 3-byte character would need 5 bytes,
// so only "ab" remains. The same happens with a 3-byte replacement after "ab".
TEST(Utf8Test, ReplacesIllFormedBytesAndCutsOnACharacterBoundary) {
    const SanitizeCase cases[] = {
        {"ascii is kept", "Overlay - Close Tapped", 255, "Overlay - Close Tapped"},
        {"multi-byte characters are kept",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x97\xA5 \xF0\x9F\x98\x80",
         255,
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"stray continuation byte", "a\x80z", 255, "a" + kFffd + "z"},
        {"sequence cut short is one replacement", "a\xE6\x97", 255, "a" + kFffd},
        {"a bad byte does not swallow the next character",
         "\xE6"
         "A",
         255, kFffd + "A"},
        {"overlong form", "\xC0\xAF", 255, kFffd + kFffd},
        {"surrogate", "\xED\xA0\x80", 255, kFffd + kFffd + kFffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 255, kFffd + kFffd + kFffd + kFffd},
        {"byte that is never UTF-8", "\xFF", 255, kFffd},
        {"cut on a character boundary", "ab\xE6\x97\xA5", 4, "ab"},
        {"replacement that does not fit is cut too", "ab\xFF", 4, "ab"},
        {"zero bound", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeUtf8(c.input, c.maxBytes), c.expected) << c.name;
    }
}

// The cut mark counts toward the bound. "abcdefghi" at 8 keeps 5 bytes plus the 3-byte mark.
// "ab€€" at 7: "ab€" plus the mark would be 8, so only "ab" plus the mark (5 bytes) fits. At bound
// 2 the mark cannot fit at all, so the text is cut without it and "ü" (2 bytes) is kept.
TEST(Utf8Test, ACutMarkEndsTextThatWasCut) {
    const SanitizeCase cases[] = {
        {"ascii passes", "hello", 100, "hello"},
        {"multi-byte passes", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", 100,
         "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"stray continuation byte", "a\x80z", 100, "a" + kFffd + "z"},
        {"byte that never starts a character", "a\xFFz", 100, "a" + kFffd + "z"},
        {"overlong encoding of '/'", "\xC0\xAF", 100, kFffd + kFffd},
        {"surrogate half", "\xED\xA0\x80", 100, kFffd + kFffd + kFffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 100, kFffd + kFffd + kFffd + kFffd},
        {"sequence cut short counts once", "\xE2\x82z", 100, kFffd + "z"},
        {"sequence cut by the end of text", "ok\xF0\x9F\x98", 100, "ok" + kFffd},
        {"exactly at the limit is not cut", "abcdefgh", 8, "abcdefgh"},
        {"one byte over is cut with an ellipsis", "abcdefghi", 8, "abcde" + kEllipsis},
        {"never splits a character", "ab\xE2\x82\xAC\xE2\x82\xAC", 7, "ab" + kEllipsis},
        {"limit too small for an ellipsis", "\xC3\xBC\xC3\xBC", 2, "\xC3\xBC"},
        {"nul bytes are kept", std::string("a\0b", 3), 100, std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeUtf8(c.input, c.maxBytes, kEllipsis), c.expected) << c.name;
    }
}

// The 7-byte "prefix:" does not count toward the bound of 6. "abc" plus a 3-byte replacement fits
// exactly and returns false, so a replacement is not a cut. "abcdefg" is cut to "abc" plus the
// mark, or to "abcdef" when no mark is given, and both return true.
TEST(Utf8Test, AppendingBoundsOnlyTheNewTextAndSaysWhetherItWasCut) {
    std::string out = "prefix:";
    EXPECT_FALSE(appendSanitizedUtf8(out, "abc\xFF", 6, kEllipsis));
    EXPECT_EQ(out, "prefix:abc" + kFffd);

    out = "prefix:";
    EXPECT_TRUE(appendSanitizedUtf8(out, "abcdefg", 6, kEllipsis));
    EXPECT_EQ(out, "prefix:abc" + kEllipsis);

    out = "prefix:";
    EXPECT_TRUE(appendSanitizedUtf8(out, "abcdefg", 6));
    EXPECT_EQ(out, "prefix:abcdef");
}

// Three properties per case: the validity flag, that sanitizing leaves the text unchanged exactly
// when it is valid, and that sanitized output is always valid.
TEST(Utf8Test, ValidityMatchesWhatSanitisingWouldChange) {
    const struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ascii with nul", std::string("a\0b", 3), true},
        {"every sequence length", "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"stray continuation byte", "a\x80", false},
        {"overlong form", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"sequence cut by the end of text", "ok\xF0\x9F\x98", false},
        {"byte that is never UTF-8", "\xFE", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.name;
        EXPECT_EQ(sanitizeUtf8(c.text) == c.text, c.valid) << c.name;
        EXPECT_TRUE(isValidUtf8(sanitizeUtf8(c.text))) << c.name;
    }
}

// Surrogates and values above 0x10FFFF are encoded as U+FFFD. Reading back must see one valid
// sequence of the expected length. The code point is compared only when no replacement happened.
// NUL is a valid 1-byte sequence.
TEST(Utf8Test, EncodingReadsBackAsTheSameCodePointAndRefusesWhatUtf8CannotCarry) {
    const struct {
        char32_t codePoint;
        std::string expected;
    } cases[] = {
        {U'\0', std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},  // first of each longer form
        {0xFF, "\xC3\xBF"},  // the last Latin-1 character
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, kFffd},  // surrogates
        {0xDFFF, kFffd},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, kFffd},
    };
    for (const auto& c : cases) {
        std::string out = "a";
        appendUtf8(out, c.codePoint);
        EXPECT_EQ(out, "a" + c.expected) << std::hex << static_cast<std::uint32_t>(c.codePoint);
        const Utf8Sequence read = utf8SequenceAt(out, 1);
        EXPECT_TRUE(read.valid);
        EXPECT_EQ(read.length, c.expected.size());
        if (c.expected != kFffd) {
            EXPECT_EQ(read.codePoint, c.codePoint);
        }
    }
}

}  // namespace
}  // namespace tovalo
