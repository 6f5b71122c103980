/*
 * Checks backoffDelay against a table. Zero or one failure waits the initial delay, each further
 * failure doubles it, and the result never passes the maximum.
 */
#include "base/backoff.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovalo {
namespace {

// For 80 ms: six failures give 80 · 2^5 = 2560 ms, and seven would give 5120, which is capped at
// 5000.
TEST(BackoffTest, DoublesFromTheFirstDelayUpToTheCeiling) {
    const struct {
        int failures;
        Duration initial;
        Duration maximum;
        Duration expected;
    } cases[] = {
        {0, seconds(60), seconds(600), seconds(60)},
        {1, seconds(60), seconds(600), seconds(60)},
        {2, seconds(60), seconds(600), seconds(120)},
        {3, seconds(60), seconds(600), seconds(240)},
        {4, seconds(60), seconds(600), seconds(480)},
        {5, seconds(60), seconds(600), seconds(600)},
        {1000, seconds(60), seconds(600), seconds(600)},
        // No count of failures overflows the delay.
        {std::numeric_limits<int>::max(), milliseconds(80), milliseconds(5000), milliseconds(5000)},
        {7, milliseconds(80), milliseconds(5000), milliseconds(5000)},
        {6, milliseconds(80), milliseconds(5000), milliseconds(2560)},
        // A first delay above the ceiling is held to it.
        {1, seconds(900), seconds(600), seconds(600)},
    };
    for (const auto& c : cases) {
        // The streamed failure count names the failing row.
        EXPECT_EQ(backoffDelay(c.failures, c.initial, c.maximum), c.expected)
            << c.failures << " failures";
    }
}

}  // namespace
}  // namespace tovalo
