/*
 * Keeps the failure count and the pending retry handle. Both delays come from backoffDelay, using
 * the same initial and maximum values.
 */
#include "telemetry/retry_backoff.h"

#include <utility>

#include "base/backoff.h"

namespace tovalo {

void RetryBackoff::scheduleRetry(DispatchQueue& queue, std::function<void()> retry) {
    waiting_ = true;
    // The current failure count picks the delay. Replacing retry_ drops the handle to any earlier
    // task.
    retry_ = queue.asyncAfter(backoffDelay(failures_, initial_, maximum_), std::move(retry));
}

Duration RetryBackoff::nextDelay() const {
    // Looks ahead one failure without changing failures_.
    return backoffDelay(failures_ + 1, initial_, maximum_);
}

}  // namespace tovalo
