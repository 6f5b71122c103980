#pragma once

// What "Unpin/Restore All Windows" remembers: the windows of the last unpin-all, each with the
// display it was on and its overlay's settings, so a restore brings them back as they were.
// In memory only; lost at quit. One instance, owned by the pinned window manager, which runs
// the toggle. Main thread.

#include <optional>
#include <vector>

#include "base/published.h"
#include "pinning/pinned_overlay_state.h"
#include "platform/capture_types.h"

namespace tovalo {

class WindowHistoryManager {
  public:
    struct Entry {
        WindowID windowID = 0;
        // The display the window belonged to when it was unpinned.
        DisplayID displayID = 0;
        // Absent when the overlay never reported its settings.
        std::optional<PinnedOverlayState> overlayState;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Empty at start.
    Published<std::vector<Entry>>& previousEntries() { return previousEntries_; }
    const Published<std::vector<Entry>>& previousEntries() const { return previousEntries_; }

  private:
    Published<std::vector<Entry>> previousEntries_;
};

}  // namespace tovalo
