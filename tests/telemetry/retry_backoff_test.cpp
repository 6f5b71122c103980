/*
 * Tests how deliveryOutcome sorts HTTP statuses and how RetryBackoff schedules retries with a
 * doubling wait on virtual time, including starting over after a delivery and a cancelled retry.
 */
#include "telemetry/retry_backoff.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "telemetry/delivery_outcome.h"

namespace tovalo {
namespace {

TEST(DeliveryOutcomeTest, SortsEveryAnswerOfTheService) {
    struct Case {
        long status;
        DeliveryOutcome expected;
    };
    // Statuses 200 to 299 are delivered; 0, 408, 429 and 5xx are retried later; 3xx and the other
    // 4xx shown are refused.
    const Case cases[] = {
        {200, DeliveryOutcome::delivered},  {202, DeliveryOutcome::delivered},
        {299, DeliveryOutcome::delivered},  {0, DeliveryOutcome::retryLater},
        {408, DeliveryOutcome::retryLater}, {429, DeliveryOutcome::retryLater},
        {500, DeliveryOutcome::retryLater}, {503, DeliveryOutcome::retryLater},
        {301, DeliveryOutcome::refused},    {400, DeliveryOutcome::refused},
        {401, DeliveryOutcome::refused},    {413, DeliveryOutcome::refused},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        response.status = c.status;
        EXPECT_EQ(deliveryOutcome(response), c.expected) << "status " << c.status;
    }
}

// A retry schedule on virtual time: 5 s doubling up to 20 s. `fail` stands for an upload that
// failed and asks for a retry; the retries that ran are recorded with their time.
class RetryBackoffTest : public ::testing::Test {
  protected:
    void fail() {
        // recordFailure grows the wait, then scheduleRetry queues the callback after the current
        // delay; the callback's endWait is what clears isBackingOff.
        backoff_.recordFailure();
        backoff_.scheduleRetry(*queue_, [this] {
            backoff_.endWait();
            retries_.push_back(runtime_->clock().now() - start_);
        });
    }

    std::shared_ptr<ManualDispatchRuntime> runtime_ = ManualDispatchRuntime::make();
    std::shared_ptr<DispatchQueue> queue_ = runtime_->makeSerialQueue("upload");
    const TimePoint start_ = runtime_->clock().now();
    // Starts at 5 s and doubles up to the 20 s cap: 5, 10, 20, 20.
    RetryBackoff backoff_{seconds(5), seconds(20)};
    std::vector<Duration> retries_;
};

TEST_F(RetryBackoffTest, WaitsDoubleAfterEachFailureUpToTheCapAndStartsOverAfterADelivery) {
    EXPECT_EQ(backoff_.nextDelay(), seconds(5));
    Duration expected[] = {seconds(5), seconds(10), seconds(20), seconds(20)};
    Duration at{};
    for (const Duration wait : expected) {
        fail();
        EXPECT_TRUE(backoff_.isBackingOff());
        // One millisecond before the wait ends the retry has not run; the last millisecond fires
        // it.
        runtime_->advanceBy(wait - milliseconds(1));
        EXPECT_TRUE(backoff_.isBackingOff()) << "retried before " << wait.count();
        runtime_->advanceBy(milliseconds(1));
        EXPECT_FALSE(backoff_.isBackingOff());
        // The retry times add up: 5, 15, 35 and 55 s after the start.
        at += wait;
        ASSERT_FALSE(retries_.empty());
        EXPECT_EQ(retries_.back(), at);
    }
    EXPECT_EQ(retries_.size(), 4U);

    // A delivery resets the wait to the first 5 s.
    backoff_.recordSuccess();
    EXPECT_EQ(backoff_.nextDelay(), seconds(5));
    fail();
    runtime_->advanceBy(seconds(5));
    EXPECT_EQ(retries_.back(), at + seconds(5));
}

TEST_F(RetryBackoffTest, ACancelledRetryNeverRuns) {
    fail();
    // Cancelling drops the scheduled retry but does not end the wait, as the check below shows.
    backoff_.cancel();
    runtime_->advanceBy(seconds(60));
    EXPECT_TRUE(retries_.empty());
    // The owner that retries early ends the wait itself.
    EXPECT_TRUE(backoff_.isBackingOff());
    backoff_.endWait();
    EXPECT_FALSE(backoff_.isBackingOff());
}

}  // namespace
}  // namespace tovalo
