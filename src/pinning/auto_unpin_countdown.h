#pragma once

// The auto-unpin timer of one pinned window: counts whole seconds down once per second on the
// main queue and, on reaching zero, asks for the unpin once.
//
// The pinned window manager owns one per pin and drops it when the window is unpinned, so the
// countdown lives exactly as long as that pin: it survives a rebuild of the overlay's content
// (the new content shows the same countdown) and cannot outlive the pin. Its timer holds it
// weakly, and the expiry callback the manager gives it names the pin it belongs to, so a window
// pinned again later under the same ID is never unpinned by an old countdown. Overlay contents
// hold it weakly. Main thread only; ticks run on the runtime's clock.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "base/dispatch_queue.h"
#include "base/published.h"
#include "base/repeating_timer.h"

namespace tovalo {

class AutoUnpinCountdown : public std::enable_shared_from_this<AutoUnpinCountdown> {
  public:
    static constexpr Duration kTickInterval = seconds(1);
    // The largest entry whose seconds fit in a signed 64-bit count.
    static constexpr std::int64_t kMaxMinutes = std::numeric_limits<std::int64_t>::max() / 60;

    static std::shared_ptr<AutoUnpinCountdown> create(std::shared_ptr<DispatchQueue> mainQueue,
                                                      std::function<void()> onExpired);
    AutoUnpinCountdown(const AutoUnpinCountdown&) = delete;
    AutoUnpinCountdown& operator=(const AutoUnpinCountdown&) = delete;

    // Counts `minutes` × 60 seconds down from now, replacing any running count. False (nothing
    // changes) for minutes below 1 or above kMaxMinutes.
    bool start(std::int64_t minutes);
    // Ends the count; returns the seconds that were left (0 when none ran).
    std::int64_t stop();

    // The seconds left: absent while idle; 0 once the count ran out.
    Published<std::optional<std::int64_t>>& remainingSeconds() { return remaining_; }
    bool isCounting() const;

  private:
    AutoUnpinCountdown(std::shared_ptr<DispatchQueue> mainQueue, std::function<void()> onExpired);
    void tick();

    const std::shared_ptr<DispatchQueue> mainQueue_;
    const std::function<void()> onExpired_;
    std::unique_ptr<RepeatingTimer> timer_;
    Published<std::optional<std::int64_t>> remaining_;
};

}  // namespace tovalo
