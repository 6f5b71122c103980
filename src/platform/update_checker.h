#pragma once

// Port to a software-update feed: checking for a newer version, either with the updater's own
// windows or silently (downloading and installing when one is found). Absent when the
// deployment names no feed: then updates come from the system's package manager and the
// program never checks by itself. Main thread.

namespace tovalo {

class UpdateChecker {
  public:
    virtual ~UpdateChecker() = default;

    // Shows the updater's progress and result.
    virtual void checkForUpdates() = 0;
    // Silent: downloads and installs what it finds.
    virtual void checkForUpdatesInBackground() = 0;
};

}  // namespace tovalo
