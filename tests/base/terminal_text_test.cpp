/*
 * Checks terminalSafeText against a table of window titles. It expects control characters, escape
 * sequences, bidirectional and separator characters, and ill-formed UTF-8 to be shown as visible
 * escapes, and all other text to pass through unchanged. It also checks that isTerminalSafeText
 * agrees with the escaping, and that the quoted form escapes quotes and backslashes.
 */
#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tovalo {
namespace {

// Text as hostile windows title themselves, and what a terminal must be shown instead.
struct Case {
    // Label passed to SCOPED_TRACE, so a failure names its row.
    const char* name;
    // Raw input, which may hold NUL, invalid bytes or multi-byte sequences.
    std::string text;
    std::string shown;
};

// The "neighbours" row keeps the characters just outside each escaped Unicode range, which pins
// down the range ends. Backslashes and quotes pass through unquoted, so this output alone cannot
// tell a real control from the same text typed out.
const Case kCases[] = {
    {"plain text is kept", "Notes - Editor", "Notes - Editor"},
    {"other scripts and emoji are kept",
     "Docs \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 caf\xC3\xA9",
     "Docs \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 caf\xC3\xA9"},
    {"backslashes and quotes are kept", R"(C:\Users "me")", R"(C:\Users "me")"},
    {"a line break cannot add a row", "evil\nID  *  fake", R"(evil\nID  *  fake)"},
    {"carriage return and tab", "a\rb\tc", R"(a\rb\tc)"},
    {"escape sequences cannot clear the screen", "x\x1b[2J\x1b]0;owned\x07",
     R"(x\x1b[2J\x1b]0;owned\x07)"},
    {"NUL, other C0 controls and DEL", std::string("a\0b\x01\x1f\x7f", 6), R"(a\x00b\x01\x1f\x7f)"},
    {"C1 controls, the 8-bit CSI and NEL",
     "\xC2\x9B"
     "2J\xC2\x85\xC2\x80\xC2\x9F",
     R"(\u009b2J\u0085\u0080\u009f)"},
    {"bidirectional embeddings and overrides",
     "a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
     "b\xE2\x80\xAE"
     "cba",
     R"(a\u202a\u202b\u202c\u202db\u202ecba)"},
    {"bidirectional isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
     R"(\u2066\u2067\u2068\u2069)"},
    {"line and paragraph separators",
     "a\xE2\x80\xA8"
     "b\xE2\x80\xA9",
     R"(a\u2028b\u2029)"},
    {"neighbours of the escaped ranges are kept",
     "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xC2\xA0",
     "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xC2\xA0"},
    {"ill-formed UTF-8 shows its bytes",
     "a\xFF"
     "b\xC3",
     R"(a\xffb\xc3)"},
    {"an overlong escape is not an escape", "\xC0\x9B", R"(\xc0\x9b)"},
    {"a cut sequence does not swallow the next character",
     "\xE2\x80"
     "\n",
     R"(\xe2\x80\n)"},
    {"empty", "", ""},
};

// Four checks per row: the exact output; that isTerminalSafeText is true exactly when escaping
// changes nothing; that escaping twice changes nothing more; and that the output itself counts as
// safe. The last two hold only because every escape is written in printable ASCII.
TEST(TerminalTextTest, EscapesEverythingThatWouldActOnTheTerminal) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);

        const std::string shown = terminalSafeText(c.text);

        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(isTerminalSafeText(c.text), shown == c.text);
        // What was made safe stays as it is.
        EXPECT_EQ(terminalSafeText(shown), shown);
        EXPECT_TRUE(isTerminalSafeText(shown));
    }
}

TEST(TerminalTextTest, QuotedTextAlsoEscapesQuotesAndBackslashesSoItReadsBackUnambiguously) {
    EXPECT_EQ(quotedTerminalSafeText(""), R"("")");
    EXPECT_EQ(quotedTerminalSafeText(R"(say "hi" C:\x1b)"), R"("say \"hi\" C:\\x1b")");
    // A real escape character and the four characters "\x1b" read differently.
    EXPECT_EQ(quotedTerminalSafeText("\x1b"), R"("\x1b")");
    EXPECT_EQ(quotedTerminalSafeText("a\nb\xE2\x80\xAE"), R"("a\nb\u202e")");
}

}  // namespace
}  // namespace tovalo
