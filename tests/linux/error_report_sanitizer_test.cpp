/*
 * Tests ErrorReportSanitizer, which cleans values before they go into a report. It turns
 * non-finite doubles into null, caps nesting depth, list length, string bytes and total size by
 * its Limits, and makes map keys valid UTF-8. truncated() records whether any limit cut something
 * off. That flag and the running total belong to one sanitizer object, which is why each block
 * below builds its own.
 */
#include "telemetry/error_report_sanitizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tovalo {
namespace {

// Text rules themselves are covered by the UTF-8 tests; these check what the sanitiser adds.
const std::string kFffd = "\xEF\xBF\xBD";
// The ellipsis in UTF-8, three bytes long, which the text limit counts against the string.
const std::string kEllipsis = "\xE2\x80\xA6";

TEST(ErrorReportSanitizerTest, NonFiniteNumbersBecomeNullAndOthersStay) {
    ErrorReportSanitizer sanitizer;
    const ValueMap input = {
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"inf", std::numeric_limits<double>::infinity()},
        {"minus_inf", -std::numeric_limits<double>::infinity()},
        {"list", ValueList{1.5, std::nan(""), "x"}},
        {"int", 42},
        {"flag", true},
        {"none", Value()},
    };
    const ValueMap expected = {
        {"nan", Value()},
        {"inf", Value()},
        {"minus_inf", Value()},
        {"list", ValueList{1.5, Value(), "x"}},
        {"int", 42},
        {"flag", true},
        {"none", Value()},
    };
    EXPECT_EQ(sanitizer.map(input), expected);
    // Replacing a NaN or infinity with null does not count as truncation.
    EXPECT_FALSE(sanitizer.truncated());
}

TEST(ErrorReportSanitizerTest, BoundsDepthItemsAndTotalSize) {
    ErrorReportSanitizer::Limits limits;
    limits.maxDepth = 2;
    limits.maxItems = 3;
    limits.maxStringBytes = 10;
    limits.maxTotalBytes = 1000;

    {
        ErrorReportSanitizer sanitizer(limits);
        const Value deep = ValueMap{{"a", ValueMap{{"b", ValueMap{{"c", 1}}}}}};
        // With maxDepth 2 the map at the third level is replaced by null, and truncated is set.
        EXPECT_EQ(sanitizer.value(deep), Value(ValueMap{{"a", ValueMap{{"b", Value()}}}}));
        EXPECT_TRUE(sanitizer.truncated());
    }
    {
        ErrorReportSanitizer sanitizer(limits);
        EXPECT_EQ(sanitizer.value(ValueList{1, 2, 3, 4, 5}), Value(ValueList{1, 2, 3}));
        // maxStringBytes 10 includes the 3-byte ellipsis, which leaves 7 bytes of the original
        // text.
        EXPECT_EQ(sanitizer.text(std::string(50, 'x')), std::string(7, 'x') + kEllipsis);
    }
    {
        // Many values each within their own limit still stop at the report's total.
        limits.maxItems = 1000;
        limits.maxDepth = 8;
        ErrorReportSanitizer sanitizer(limits);
        // 500 strings of 10 bytes pass maxTotalBytes 1000 long before maxItems, so fewer than 100
        // survive.
        ValueList many(500, Value(std::string(10, 'y')));
        const Value result = sanitizer.value(many);
        ASSERT_TRUE(result.isList());
        EXPECT_LT(result.asList()->size(), 100u);
        EXPECT_TRUE(sanitizer.truncated());
    }
}

TEST(ErrorReportSanitizerTest, CleansMapKeysAndKeepsTheFirstOfKeysThatCollide) {
    ErrorReportSanitizer sanitizer;
    const ValueMap input = {{"k\xFF", 1}, {"k\xFE", 2}, {"ok", 3}};
    const ValueMap result = sanitizer.map(input);
    // Both bad bytes become U+FFFD, so the first two keys become equal. The expected value 2 shows
    // that the entry kept is the one from k\xFE.
    EXPECT_EQ(result, (ValueMap{{"k" + kFffd, 2}, {"ok", 3}}));
}

}  // namespace
}  // namespace tovalo
