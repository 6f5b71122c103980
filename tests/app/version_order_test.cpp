#include "app/version_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovalo {
namespace {

std::string name(std::strong_ordering order) {
    return order < 0 ? "less" : order > 0 ? "greater" : "equal";
}

TEST(VersionOrderTest, OrdersReleasesPreReleasesAndOddInput) {
    struct Case {
        const char* left;
        const char* right;
        std::strong_ordering expected;
    };
    const std::vector<Case> cases = {
        // Numeric, not textual, per part.
        {"1.10", "1.9", std::strong_ordering::greater},
        {"1.2.10", "1.2.9", std::strong_ordering::greater},
        {"2.0", "10.0", std::strong_ordering::less},
        // Missing parts are zero; leading zeros do not count.
        {"1.2", "1.2.0", std::strong_ordering::equal},
        {"1.2.0.1", "1.2", std::strong_ordering::greater},
        {"1.02", "1.2", std::strong_ordering::equal},
        {"v1.3", "1.3", std::strong_ordering::equal},
        // Beyond 64 bits still compares by value.
        {"1.99999999999999999999999", "1.99999999999999999999998", std::strong_ordering::greater},
        // A pre-release comes before its release and after the one before.
        {"1.2.0-beta.1", "1.2.0", std::strong_ordering::less},
        {"1.2.0-beta.1", "1.1.9", std::strong_ordering::greater},
        {"1.2.0-alpha", "1.2.0-beta", std::strong_ordering::less},
        {"1.2.0-beta.2", "1.2.0-beta.11", std::strong_ordering::less},
        {"1.2.0-beta", "1.2.0-beta.1", std::strong_ordering::less},
        {"1.2.0-1", "1.2.0-alpha", std::strong_ordering::less},
        {"1.2.0-rc.1", "1.2.0-beta.9", std::strong_ordering::greater},
        {"1.2-rc.1", "1.2.0-rc.1", std::strong_ordering::equal},
        // Build metadata is ignored.
        {"1.2.0+abc123", "1.2.0+def456", std::strong_ordering::equal},
        {"1.2.0-rc.1+7", "1.2.0", std::strong_ordering::less},
        // A part that is not a number sorts below any number; empty input is zero.
        {"1.x", "1.0", std::strong_ordering::less},
        {"", "0", std::strong_ordering::equal},
        {"", "0.0.1", std::strong_ordering::less},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(compareVersions(c.left, c.right)), name(c.expected))
            << c.left << " vs " << c.right;
        // The order is antisymmetric.
        EXPECT_EQ(name(compareVersions(c.right, c.left)), name(0 <=> c.expected))
            << c.right << " vs " << c.left;
    }
}

}  // namespace
}  // namespace tovalo
