#pragma once

// Whether overlays are suspended right now: the last of "pinnedWindowsShouldSuspend" and
// "pinnedWindowsShouldResume" seen on the default centre. An overlay made or rebuilt while the
// screen is locked or the machine asleep reads it to come up hidden, since the announcement it
// would have reacted to came before it existed. Observes from creation to destruction; any
// thread.

#include <atomic>

#include "base/notification_center.h"

namespace tovalo {

class OverlaySuspension {
  public:
    explicit OverlaySuspension(NotificationCenter& defaultCenter);
    OverlaySuspension(const OverlaySuspension&) = delete;
    OverlaySuspension& operator=(const OverlaySuspension&) = delete;

    bool isSuspended() const { return suspended_.load(); }

  private:
    std::atomic<bool> suspended_{false};
    ObserverToken suspendObserver_;
    ObserverToken resumeObserver_;
};

}  // namespace tovalo
