/*
 * Checks that readPreferencesDocument drops any entry it cannot load as written and still loads
 * the rest. Each dropped or altered entry yields a PreferencesIssue naming its top-level key and
 * the reason. Up to 16 issues are listed in document order, and any beyond that only raise
 * unlistedIssues.
 */
#include "platform/posix/preferences_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovalo {
namespace {

// This exceeds the signed 64-bit maximum of 9223372036854775807, so the reader reports the entry
// instead of storing it.
constexpr const char* kBeyond64Bits = "18446744073709551615";

// What the reader tells the store about documents that do not load as written; the store's
// own tests cover the bounds on a real file.
TEST(PreferencesDocumentTest, IssuesNameTheEntryAndTheRestOfTheDocumentStillLoads) {
    // A 200-character key shows up in the issue as its first 80 characters followed by "...".
    const std::string longKey(200, 'k');
    const struct {
        const char* name;
        std::string text;
        ValueMap values;
        std::vector<PreferencesIssue> issues;
    } cases[] = {
        {"an entry after a dropped one",
         R"({"a": )" + std::string(70, '[') + std::string(70, ']') + R"(, "b": 2})",
         {{"b", 2}},
         {{"a", "nested deeper than 64 levels"}}},
        {"null given after a value",
         R"({"a": 1, "a": null})",
         {},
         {{"a", "key repeated; the last value is kept"}}},
        {"key repeated inside a map",
         R"({"m": {"x": 1, "x": 2}, "n": [{"y": 1, "y": null}]})",
         {{"m", ValueMap{{"x", 2}}}, {"n", ValueList{ValueMap{{"y", Value()}}}}},
         {{"m", "key repeated inside; the last value is kept"},
          {"n", "key repeated inside; the last value is kept"}}},
        {"long key shortened in the issue",
         R"({")" + longKey + R"(": )" + kBeyond64Bits + "}",
         {},
         {{std::string(80, 'k') + "...", "integer beyond the signed 64-bit range"}}},
    };
    // Each case stays under the 16-issue cap, so nothing should be left unlisted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = readPreferencesDocument(c.text);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->values, c.values);
        EXPECT_EQ(document->issues, c.issues);
        EXPECT_EQ(document->unlistedIssues, 0u);
    }
}

// 1000 out-of-range entries followed by one valid entry show that reading continues past many
// dropped entries.
TEST(PreferencesDocumentTest, ManyIssuesAreCountedButOnlyTheFirstAreListed) {
    std::string text = "{";
    for (int i = 0; i < 1000; ++i) {
        text += "\"n" + std::to_string(i) + "\": " + kBeyond64Bits + ", ";
    }
    text += R"("kept": true})";
    const auto document = readPreferencesDocument(text);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->values, (ValueMap{{"kept", true}}));
    ASSERT_EQ(document->issues.size(), 16u);
    EXPECT_EQ(document->issues.front().key, "n0");
    // Listed plus unlisted issues must account for every dropped entry: here 16 listed and 984
    // counted.
    EXPECT_EQ(document->issues.size() + document->unlistedIssues, 1000u);
}

}  // namespace
}  // namespace tovalo
