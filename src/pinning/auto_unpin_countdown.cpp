/*
 * Runs a per-pin countdown in seconds. `start` replaces any timer with a repeating one-second
 * timer on the main queue and publishes minutes × 60. Each `tick` publishes one second less, and
 * the tick that reaches zero drops the timer before calling the expiry callback once. `stop`
 * returns what was left and clears both the timer and the published value.
 */
#include "pinning/auto_unpin_countdown.h"

#include <utility>

namespace tovalo {

std::shared_ptr<AutoUnpinCountdown> AutoUnpinCountdown::create(
    std::shared_ptr<DispatchQueue> mainQueue, std::function<void()> onExpired) {
    return std::shared_ptr<AutoUnpinCountdown>(
        new AutoUnpinCountdown(std::move(mainQueue), std::move(onExpired)));
}

AutoUnpinCountdown::AutoUnpinCountdown(std::shared_ptr<DispatchQueue> mainQueue,
                                       std::function<void()> onExpired)
    : mainQueue_(std::move(mainQueue)), onExpired_(std::move(onExpired)) {}

bool AutoUnpinCountdown::isCounting() const {
    return timer_ != nullptr;
}

bool AutoUnpinCountdown::start(std::int64_t minutes) {
    if (minutes < 1 || minutes > kMaxMinutes) {
        return false;
    }
    timer_.reset();
    // The handler captures the countdown weakly, so the timer it owns does not keep it alive
    // through its own callback.
    std::weak_ptr<AutoUnpinCountdown> weak = weak_from_this();
    timer_ = std::make_unique<RepeatingTimer>(mainQueue_, kTickInterval, Duration::zero(), [weak] {
        if (auto self = weak.lock()) {
            self->tick();
        }
    });
    // Example: start(2) publishes 120, and the 120th tick publishes 0 and expires; kMaxMinutes
    // keeps this product from overflowing.
    remaining_.set(minutes * 60);
    return true;
}

std::int64_t AutoUnpinCountdown::stop() {
    // Returns 0 both for an idle countdown and for one that already ran out.
    const std::int64_t left = remaining_.get().value_or(0);
    timer_.reset();
    remaining_.set(std::nullopt);
    return left;
}

void AutoUnpinCountdown::tick() {
    const auto left = remaining_.get();
    if (!left || *left <= 0) {
        return;
    }
    remaining_.set(*left - 1);
    if (*left - 1 == 0) {
        // The timer is inside its own handler; cancelling stops later firings and the state
        // it runs on stays alive until the handler returns.
        timer_.reset();
        if (onExpired_) {
            onExpired_();
        }
    }
}

}  // namespace tovalo
