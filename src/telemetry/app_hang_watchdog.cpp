/*
 * Shared state for the watchdog, which keeps the time a ping was posted and a reported flag behind
 * a mutex. Each timer tick on the watchdog's serial queue either posts a ping to the main queue or
 * checks how long the waiting ping has waited. pong, run by the ping on the main queue, clears
 * both and re-arms the watchdog. Both callbacks hold only weak references, so they do nothing once
 * the state is gone.
 */
#include "telemetry/app_hang_watchdog.h"

#include <mutex>
#include <optional>

namespace tovalo {

// Derives from enable_shared_from_this so a posted ping can hold a weak reference to the state.
struct AppHangWatchdog::State : std::enable_shared_from_this<State> {
    State(std::shared_ptr<DispatchQueue> main, const Clock& c, HangHandler handler, Options o)
        : mainQueue(std::move(main)), clock(c), onHang(std::move(handler)), options(o) {}

    const std::shared_ptr<DispatchQueue> mainQueue;
    const Clock& clock;
    const HangHandler onHang;
    const Options options;

    std::mutex mutex;
    // When the ping still waiting for the main queue was posted; empty when none waits.
    std::optional<TimePoint> pingPostedAt;
    // Keeps one stuck ping from being reported at every later tick.
    bool reported = false;

    void tick() {
        std::optional<Duration> hang;
        bool post = false;
        {
            std::lock_guard lock(mutex);
            const TimePoint now = clock.now();
            // With no ping waiting, a new one is posted and its wait is measured from now.
            if (!pingPostedAt) {
                pingPostedAt = now;
                post = true;
            } else if (!reported && now - *pingPostedAt >= options.threshold) {
                reported = true;
                hang = now - *pingPostedAt;
            }
        }
        // The ping is posted and the handler is called after the lock is released, so pong can
        // take the mutex meanwhile.
        if (post) {
            mainQueue->async([weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->pong();
                }
            });
        }
        if (hang && onHang) {
            onHang(*hang);
        }
    }

    void pong() {
        std::lock_guard lock(mutex);
        pingPostedAt.reset();
        reported = false;
    }
};

AppHangWatchdog::AppHangWatchdog(const std::shared_ptr<DispatchRuntime>& runtime,
                                 HangHandler onHang, Options options)
    : options_(options),
      state_(std::make_shared<State>(runtime->mainQueue(), runtime->clock(), std::move(onHang),
                                     options)) {
    // The timer callback holds only a weak reference, so it does not keep the state alive.
    timer_ = std::make_unique<RepeatingTimer>(runtime->makeSerialQueue("tovalo.app-hang-watchdog"),
                                              options.pingInterval, options.pingInterval / 10,
                                              [weak = std::weak_ptr<State>(state_)] {
                                                  if (auto self = weak.lock()) {
                                                      self->tick();
                                                  }
                                              });
}

AppHangWatchdog::~AppHangWatchdog() {
    // The timer is cancelled before the state is released.
    timer_->cancel();
}

}  // namespace tovalo
