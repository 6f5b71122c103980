// Titles and other text properties decoded by their type: UTF8_STRING, STRING (Latin-1) and
// COMPOUND_TEXT (with the ISO 2022 sets older Xlib clients use), first as bytes, then as a
// client of ours sets them on a real window and the window reader reads them back.

#include "platform/x11/x11_text_property.h"

#include <optional>

#include "x11_desktop_fixture.h"

namespace tovalo::x11::testing {
namespace {

using namespace std::string_literals;

// One decoding case: the raw property bytes, the type they are read as, and the UTF-8 text
// expected back. Bad or unknown input is expected as U+FFFD marks in the text rather than as a
// failure.
struct DecodeCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string expected;
};

// Calls decodeTextProperty directly, with no server involved.
TEST(TextPropertyTest, DecodesEachTypeToValidUtf8) {
    // Cases written with the s suffix keep their embedded NUL, so the string holds a whole list.
    // Only the part before the first NUL is expected back. Without the suffix the literal would
    // end at the NUL and the case would check nothing.
    const DecodeCase cases[] = {
        {"UTF-8 as it is", "Grüße", TextEncoding::utf8, "Grüße"},
        {"ill-formed UTF-8 marked",
         "a\xff"
         "b",
         TextEncoding::utf8, "a\uFFFDb"},
        {"the first string of a list", "first\0second"s, TextEncoding::utf8, "first"},
        {"Latin-1", "caf\xe9 na\xefve", TextEncoding::latin1, "café naïve"},
        {"compound text in ASCII", "plain title", TextEncoding::compoundText, "plain title"},
        {"compound text's initial right half is Latin-1", "caf\xe9", TextEncoding::compoundText,
         "café"},
        {"Latin-2", "Gda\x1b-B\xf1sk", TextEncoding::compoundText, "Gdańsk"},
        {"Greek", "\x1b-F\xc5\xeb\xeb\xe7\xed\xe9\xea\xdc", TextEncoding::compoundText, "Ελληνικά"},
        {"JIS X0208 on the left, as Xlib writes it", "\x1b$(BF|K\\\x1b(B!",
         TextEncoding::compoundText, "日本!"},
        {"JIS X0208 on the right", "\x1b$)B\xc6\xfc\xcb\xdc", TextEncoding::compoundText, "日本"},
        {"KS C 5601", "\x1b$)C\xb0\xa1", TextEncoding::compoundText, "가"},
        {"GB 2312", "\x1b$)A\xb0\xa1", TextEncoding::compoundText, "啊"},
        {"half-width katakana", "\x1b)I\xb1", TextEncoding::compoundText, "ｱ"},
        {"JIS X0201 Roman", "\x1b(J\\~", TextEncoding::compoundText, "¥‾"},
        {"a UTF-8 segment", "a \x1b%G\xe2\x9c\x93\x1b%@ b", TextEncoding::compoundText, "a ✓ b"},
        {"an extended segment", "\x1b%/1\x80\x88koi8-r\x02\xc1", TextEncoding::compoundText, "а"},
        // Xlib's own encoding (xprop -f WM_NAME 8t in a UTF-8 locale) of "Ελληνικά 日本 ąń ✓ café".
        {"a title as Xlib encodes it",
         "\x1b-F\xc5\xeb\xeb\xe7\xed\xe9\xea\xdc \x1b$(BF|K\\\x1b(B \x1b-B\xb1\xf1 "
         "\x1b%G\xe2\x9c\x93\x1b%@ caf\x1b-A\xe9",
         TextEncoding::compoundText, "Ελληνικά 日本 ąń ✓ café"},
        {"direction marks and stray controls skipped",
         "\x9b"
         "1]abc\x9b]\x07",
         TextEncoding::compoundText, "abc"},
        {"an escape cut short", "ab\x1b", TextEncoding::compoundText, "ab\uFFFD"},
        {"an unknown set's characters marked", "\x1b(Zxy\x1b(Bz", TextEncoding::compoundText,
         "\uFFFD\uFFFDz"},
        {"half a double-byte character marked", "\x1b$)B\xc6", TextEncoding::compoundText,
         "\uFFFD"},
        {"an extended segment cut short", "\x1b%/1\x80\x88koi", TextEncoding::compoundText,
         "\uFFFD"},
        {"the first compound string of a list", "one\0two"s, TextEncoding::compoundText, "one"},
    };
    for (const auto& c : cases) {
        // Names the failing case, and the loop carries on to the others.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTextProperty(c.bytes, c.encoding), c.expected);
    }
}

using WindowTitleTest = X11DesktopTest;

// type is the atom name the client gives as the property's type; bytes are stored as they are,
// with no conversion.
struct TextProperty {
    const char* type;
    std::string bytes;
};

// Either property may be left unset. expected is nullopt when the reader should report no title at
// all.
struct TitleCase {
    const char* name;
    std::optional<TextProperty> netWmName;
    std::optional<TextProperty> wmName;
    std::optional<std::string> expected;
};

// One paint client window is reused for every case, so each case must first clear what the
// previous case set.
TEST_F(WindowTitleTest, TheReaderDecodesTitlesByTheirType) {
    auto& client = startPaintClient({"--title", "initial"});
    ASSERT_NE(client.window(), XCB_WINDOW_NONE);
    const TitleCase cases[] = {
        {"_NET_WM_NAME in UTF-8", TextProperty{"UTF8_STRING", "Grüße"}, std::nullopt, "Grüße"},
        {"_NET_WM_NAME typed STRING", TextProperty{"STRING", "caf\xe9"}, std::nullopt, "café"},
        {"_NET_WM_NAME with ill-formed UTF-8", TextProperty{"UTF8_STRING", "a\xff"}, std::nullopt,
         "a\uFFFD"},
        {"WM_NAME in Latin-1", std::nullopt, TextProperty{"STRING", "caf\xe9 na\xefve"},
         "café naïve"},
        {"WM_NAME as compound text", std::nullopt,
         TextProperty{"COMPOUND_TEXT", "Gda\x1b-B\xf1sk \x1b$)B\xc6\xfc\xcb\xdc"}, "Gdańsk 日本"},
        {"_NET_WM_NAME before WM_NAME", TextProperty{"UTF8_STRING", "new"},
         TextProperty{"STRING", "old"}, "new"},
        {"no title at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both titles are deleted first, the initial one included, so no value from an earlier
        // case can leak into this one's result.
        ASSERT_TRUE(client.send("delete _NET_WM_NAME"));
        ASSERT_TRUE(client.send("delete WM_NAME"));
        if (c.netWmName) {
            ASSERT_TRUE(client.setText("_NET_WM_NAME", c.netWmName->type, c.netWmName->bytes));
        }
        if (c.wmName) {
            ASSERT_TRUE(client.setText("WM_NAME", c.wmName->type, c.wmName->bytes));
        }
        // The reader fetches the window's properties afresh, through its own connection, at this
        // call.
        const auto window = reader_->read(client.window());
        ASSERT_TRUE(window);
        // The "_NET_WM_NAME before WM_NAME" case expects _NET_WM_NAME to win whenever both
        // properties are present.
        EXPECT_EQ(window->title, c.expected);
    }
}

// Here the bytes come from Xlib's own converter, run through xprop, rather than being written out
// by hand in the test.
TEST_F(WindowTitleTest, ATitleXlibEncodedAsCompoundTextReadsAsWritten) {
    auto& client = startPaintClient({"--title", "initial"});
    ASSERT_NE(client.window(), XCB_WINDOW_NONE);
    // Removes _NET_WM_NAME so the reader must fall back to WM_NAME, the property this test sets.
    ASSERT_TRUE(client.send("delete _NET_WM_NAME"));
    const std::string title = "Ελληνικά 日本 ąń ✓ café";
    // xprop converts with Xlib's XmbTextListToTextProperty in its (UTF-8) locale.
    ASSERT_EQ(run({"env", "LC_ALL=C.UTF-8", "xprop", "-id", hex(client.window()), "-f", "WM_NAME",
                   "8t", "-set", "WM_NAME", title})
                  .exitCode,
              0);
    // Checks that xprop really stored the type COMPOUND_TEXT. If it had stored the title under
    // another type, the test could pass without ever decoding compound text.
    const auto type = run({"xprop", "-id", hex(client.window()), "WM_NAME"});
    ASSERT_NE(type.output.find("COMPOUND_TEXT"), std::string::npos) << type.output;
    const auto window = reader_->read(client.window());
    ASSERT_TRUE(window);
    // The decoded title must equal the UTF-8 string handed to xprop, character for character.
    EXPECT_EQ(window->title, title);
}

}  // namespace
}  // namespace tovalo::x11::testing
