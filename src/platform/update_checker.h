#pragma once

// Port to a software-update feed: checking for a newer version, either with the updater's own
// dialog or silently (a notification when one is found; installing is always the user's
// choice, made from the dialog). Absent when the deployment names no feed: then updates come
// from the system's package manager and the program never checks by itself. Main thread.

namespace tovalo {

class UpdateChecker {
  public:
    virtual ~UpdateChecker() = default;

    // Shows the updater's progress and result.
    virtual void checkForUpdates() = 0;
    // Silent: only tells of a newer version.
    virtual void checkForUpdatesInBackground() = 0;
};

}  // namespace tovalo
