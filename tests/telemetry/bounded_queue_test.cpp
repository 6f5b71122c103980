/*
 * Checks BoundedQueue's drop-oldest policy: push returns true when it had to drop an element to
 * make room, droppedCount totals those drops, and pop and takeAll hand out what is left oldest
 * first.
 */
#include "telemetry/bounded_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace tovalo {
namespace {

TEST(BoundedQueueTest, DropsTheOldestOnceFullAndHandsOutTheRestInOrder) {
    BoundedQueue<int> queue(3);
    EXPECT_FALSE(queue.push(1));
    EXPECT_FALSE(queue.push(2));
    EXPECT_FALSE(queue.push(3));
    // Capacity 3: pushing 4 drops 1 and pushing 5 drops 2, leaving 3, 4, 5.
    EXPECT_TRUE(queue.push(4));
    EXPECT_TRUE(queue.push(5));
    EXPECT_EQ(queue.size(), 3U);
    EXPECT_EQ(queue.droppedCount(), 2U);

    EXPECT_EQ(queue.pop(), 3);
    EXPECT_EQ(queue.takeAll(), (std::deque<int>{4, 5}));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.pop(), std::nullopt);
    EXPECT_EQ(queue.droppedCount(), 2U);
}

TEST(BoundedQueueTest, AZeroCapacityStillKeepsTheNewestElement) {
    // Move-only elements, as the telemetry clients queue.
    BoundedQueue<std::unique_ptr<int>> queue(0);
    // Even at capacity zero one element is kept: the first push drops nothing, the second drops
    // the first element.
    EXPECT_FALSE(queue.push(std::make_unique<int>(1)));
    EXPECT_TRUE(queue.push(std::make_unique<int>(2)));
    const auto newest = queue.pop();
    ASSERT_TRUE(newest && *newest);
    EXPECT_EQ(**newest, 2);
}

}  // namespace
}  // namespace tovalo
