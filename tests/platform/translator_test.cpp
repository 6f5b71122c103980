#include "platform/translator.h"

#include <gtest/gtest.h>

namespace tovalo {
namespace {

struct PlaceholderCase {
    const char* text;
    std::vector<std::string> values;
    const char* expected;
};

TEST(FillPlaceholders, ReplacesNumberedMarkersOnly) {
    const PlaceholderCase cases[] = {
        {"Unpin %1", {"xterm"}, "Unpin xterm"},
        {"%2 of %1", {"a", "b"}, "b of a"},
        {"%1%1", {"x"}, "xx"},
        // Missing values and non-markers stay visible rather than vanishing.
        {"%1 and %2", {"one"}, "one and %2"},
        {"100% sure %", {"x"}, "100% sure %"},
        {"%0 %a", {"x"}, "%0 %a"},
        // A value is inserted verbatim, never expanded again.
        {"%1 %2", {"%2", "b"}, "%2 b"},
        {"", {"x"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fillPlaceholders(c.text, c.values), c.expected) << c.text;
    }
}

TEST(EnglishTranslator, KeyIsTheText) {
    EnglishTranslator english;
    EXPECT_EQ(english.translate("Context", "Unpin All Windows"), "Unpin All Windows");
}

}  // namespace
}  // namespace tovalo
