/*
 * Checks the two UTC formatters: ISO 8601 with milliseconds and a compact form with whole seconds.
 * Cases cover the epoch, a leap day, the last millisecond of a day and a time before 1970.
 */
#include "base/utc_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace tovalo {
namespace {

// Builds a WallTime from signed Unix milliseconds, so negative values fall before the epoch.
WallTime at(std::int64_t unixMillis) {
    return WallTime(
        std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(unixMillis)));
}

// 86'399'999 ms is one day minus one millisecond, the last instant of 2026-01-01. At -1 ms the
// output is 23:59:59.999 on the previous day, so times are rounded down (floored) into their
// second and day, not truncated toward zero.
TEST(UtcTimeTest, FormatsIso8601WithMillisecondsAndCompactWholeSeconds) {
    const struct {
        std::int64_t millis;
        const char* iso;
        const char* compact;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z", "19700101T000000Z"},
        {1767225600000, "2026-01-01T00:00:00.000Z", "20260101T000000Z"},
        {1767225600000 + 86'399'999, "2026-01-01T23:59:59.999Z", "20260101T235959Z"},
        {951782400123, "2000-02-29T00:00:00.123Z", "20000229T000000Z"},
        // Before 1970 the time still falls in the second and day that contain it.
        {-1, "1969-12-31T23:59:59.999Z", "19691231T235959Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatUtcIso8601(at(c.millis)), c.iso) << c.millis;
        EXPECT_EQ(formatUtcCompact(at(c.millis)), c.compact) << c.millis;
    }
}

// 999 ms plus 999 µs still shows .999 rather than rolling over to the next second, so extra digits
// are dropped, never rounded up.
TEST(UtcTimeTest, SubMillisecondPartsAreDroppedNotRounded) {
    const WallTime time = at(1767225600999) + std::chrono::microseconds(999);
    EXPECT_EQ(formatUtcIso8601(time), "2026-01-01T00:00:00.999Z");
    EXPECT_EQ(formatUtcCompact(time), "20260101T000000Z");
}

}  // namespace
}  // namespace tovalo
