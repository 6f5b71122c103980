/*
 * Checks Published<T>, a value that calls its observers whenever it is set. Plain subscribers see
 * only later changes, while sink also gets the current value at once. Observers keep receiving
 * calls only while their Subscription token lives, or while a weakly held owner lives. read
 * inspects the value in place, and it can be called from inside an observer. An observer may also
 * end its own subscription and set the value again while it is being called.
 */
#include "base/published.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tovalo {
namespace {

// Setting 2 twice notifies twice, so equal values are not filtered out. sink's first entry, 1, is
// the value it found when it subscribed.
TEST(PublishedTest, SubscribeSeesChangesAndSinkAlsoTheCurrentValue) {
    Published<int> value(1);
    std::vector<int> changes;
    std::vector<int> sunk;
    auto a = value.subscribe([&](int v) { changes.push_back(v); });
    auto b = value.sink([&](int v) { sunk.push_back(v); });
    value.set(2);
    value.set(2);
    EXPECT_EQ(changes, (std::vector<int>{2, 2}));
    EXPECT_EQ(sunk, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(value.get(), 2);
}

// read hands the stored value to the function by const reference and returns that function's
// result, so nothing is copied out. In the observer, contains(3) is already true, which shows the
// new value is stored before observers run.
TEST(PublishedTest, ReadLooksAtTheCurrentValueInPlaceAlsoFromAnObserver) {
    Published<std::vector<int>> value(std::vector<int>{1, 2});
    auto contains = [&value](int wanted) {
        return value.read([wanted](const std::vector<int>& v) {
            return std::find(v.begin(), v.end(), wanted) != v.end();
        });
    };
    std::vector<bool> seenInObserver;
    // Observers run after the change is stored and outside the value's lock.
    auto subscription =
        value.subscribe([&](const std::vector<int>&) { seenInObserver.push_back(contains(3)); });
    EXPECT_TRUE(contains(2));
    EXPECT_FALSE(contains(3));
    value.set({3});
    EXPECT_TRUE(contains(3));
    EXPECT_FALSE(contains(2));
    EXPECT_EQ(seenInObserver, std::vector<bool>{true});
}

// The token is destroyed at the end of the inner block, so set(2) finds no observer and calls
// stays at 1.
TEST(PublishedTest, SubscriptionEndsWithItsToken) {
    Published<int> value;
    int calls = 0;
    {
        auto subscription = value.subscribe([&](int) { ++calls; });
        value.set(1);
    }
    value.set(2);
    EXPECT_EQ(calls, 1);
}

// The owner is passed in, but after owner.reset() the weak pointer expires, so the subscription
// holds no strong reference. The handler gets Owner&, and it is skipped once the owner is gone.
TEST(PublishedTest, WeakOwnerIsNotKeptAliveAndNotCalledOnceGone) {
    struct Owner {
        int seen = 0;
    };
    Published<int> value;
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> weak = owner;
    auto subscription = value.subscribe<Owner>(owner, [](Owner& o, const int& v) { o.seen = v; });
    value.set(5);
    EXPECT_EQ(owner->seen, 5);
    owner.reset();
    EXPECT_TRUE(weak.expired());
    value.set(6);  // no owner: nothing happens, nothing crashes
}

// The nested set(10) happens after the observer has reset its own subscription, so 10 is never
// seen, and neither is the later 2. get() returning 2 shows that both sets were still stored.
TEST(PublishedTest, ObserverMayUnsubscribeItselfAndSetTheValueAgain) {
    Published<int> value;
    std::vector<int> seen;
    Subscription subscription;
    subscription = value.subscribe([&](int v) {
        seen.push_back(v);
        if (v == 1) {
            subscription.reset();
            value.set(10);
        }
    });
    value.set(1);
    value.set(2);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(value.get(), 2);
}

}  // namespace
}  // namespace tovalo
