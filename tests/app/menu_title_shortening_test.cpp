/*
 * Tests shortenedMenuTitle, which returns a title unchanged when it fits and otherwise keeps the
 * longest prefix that fits the budget with kEllipsis added, measuring widths only through the
 * functor it is given. TenPointText makes each code point 10 points wide and counts its calls, so
 * a budget reads directly as a character count and the last test can bound how many measurements a
 * search takes.
 */
#include "app/menu_title_shortening.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace tovalo {
namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Every character 10 points wide; counts the measurements.
struct TenPointText {
    double operator()(std::string_view text) const {
        ++*measurements;
        std::size_t characters = 0;
        // Advances by whole UTF-8 sequences, so the four-byte grinning character and the two-byte
        // é each add one character and 10 points.
        for (std::size_t offset = 0; offset < text.size(); ++characters) {
            offset += utf8SequenceAt(text, offset).length;
        }
        return 10.0 * static_cast<double>(characters);
    }
    int* measurements;
};

struct ShorteningCase {
    const char* name;
    std::string title;
    double budget;
    std::string expected;
};

TEST(MenuTitleShorteningTest, KeepsTheLongestPrefixThatFitsWithTheEllipsis) {
    const std::string grinning = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    const std::string eAcute = "\xC3\xA9";
    // Traced through TenPointText: in "cut", "Quart" plus the ellipsis is six characters, exactly
    // 60; a budget of 0 gives the title back untouched, while budgets of 10 and 5 both give the
    // bare ellipsis.
    const ShorteningCase cases[] = {
        {"fits", "Notes", 50, "Notes"},
        {"no budget", "Notes", 0, "Notes"},
        {"empty", "", 5, ""},
        {"cut", "Quarterly report", 60, std::string("Quart") + kEllipsis},
        {"only the ellipsis fits", "Notes", 10, kEllipsis},
        {"not even the ellipsis fits", "Notes", 5, kEllipsis},
        {"multi-byte characters", eAcute + eAcute + eAcute + eAcute, 30,
         eAcute + eAcute + kEllipsis},
        // The pair counts two units, but is kept whole or not at all.
        {"surrogate pair", "ab" + grinning + grinning + "cd", 50,
         "ab" + grinning + grinning + kEllipsis},
        {"surrogate pair at the cut", "a" + grinning + "bcdef", 30, "a" + grinning + kEllipsis},
    };
    for (const auto& [name, title, budget, expected] : cases) {
        SCOPED_TRACE(name);
        int measurements = 0;
        const std::string shown = shortenedMenuTitle(title, budget, TenPointText{&measurements});
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(isValidUtf8(shown));
    }
}

TEST(MenuTitleShorteningTest, TakesAboutLogTwoOfTheLengthMeasurements) {
    int measurements = 0;
    const std::string title(1000, 'x');
    const std::string shown = shortenedMenuTitle(title, 300, TenPointText{&measurements});
    // 29 x's plus the ellipsis make 30 characters, exactly the 300-point budget.
    EXPECT_EQ(shown, std::string(29, 'x') + kEllipsis);
    EXPECT_LE(measurements, 12);
}

}  // namespace
}  // namespace tovalo
