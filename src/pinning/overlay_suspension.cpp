#include "pinning/overlay_suspension.h"

#include "prefs/notification_name.h"

namespace tovalo {

OverlaySuspension::OverlaySuspension(NotificationCenter& defaultCenter)
    // Observed without a queue: the state is current before any overlay's queued handler runs.
    : suspendObserver_(
          defaultCenter.addObserver(NotificationName::pinnedWindowsShouldSuspend,
                                    [this](const Notification&) { suspended_.store(true); })),
      resumeObserver_(
          defaultCenter.addObserver(NotificationName::pinnedWindowsShouldResume,
                                    [this](const Notification&) { suspended_.store(false); })) {}

}  // namespace tovalo
