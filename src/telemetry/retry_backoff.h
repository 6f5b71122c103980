#pragma once

// The retry side of a telemetry upload: after failures in a row, one retry waits on the upload's
// queue for a back-off that doubles from `initial` up to `maximum` (base/backoff.h); a delivery
// that goes through starts the back-off from the bottom again. Every wait runs on the queue's
// clock.
//
// Not thread-safe: the owner guards it with its own lock or serial queue, also in the retry task.

#include <functional>

#include "base/clock.h"
#include "base/dispatch_queue.h"

namespace tovalo {

class RetryBackoff {
  public:
    RetryBackoff(Duration initial, Duration maximum) : initial_(initial), maximum_(maximum) {}

    void recordFailure() { ++failures_; }
    void recordSuccess() { failures_ = 0; }

    // Runs `retry` on `queue` after the back-off the failures so far call for. The task must
    // call endWait() first.
    void scheduleRetry(DispatchQueue& queue, std::function<void()> retry);
    // The wait is over: the retry task runs, or the owner retries early (after cancel()).
    void endWait() { waiting_ = false; }
    // Drops the scheduled retry; it does not run.
    void cancel() { retry_.cancel(); }

    bool isBackingOff() const { return waiting_; }
    // The wait after one more failure.
    Duration nextDelay() const;

  private:
    const Duration initial_;
    const Duration maximum_;
    int failures_ = 0;  // in a row, since the last delivery
    bool waiting_ = false;
    TaskHandle retry_;
};

}  // namespace tovalo
