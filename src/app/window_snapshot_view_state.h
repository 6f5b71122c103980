#pragma once

// What the window screen shows, computed by WindowSnapshotView and drawn by the front as it is:
// texts already translated, the cards in order with their marks, which parts are present. A
// value; a new one is published after every change.

#include <cstdint>
#include <string>
#include <vector>

#include "capture/window_snapshot_details.h"
#include "platform/capture_types.h"

namespace tovalo {

struct WindowSnapshotCardState {
    WindowSnapshotDetails snapshot;
    bool isSelected = false;
    bool isPinned = false;
};

struct DisplayButtonState {
    DisplayID displayID = 0;
    // "Display 2: HDMI-1"
    std::string label;
    bool isSelected = false;
};

struct WindowSnapshotViewState {
    // Screen recording or accessibility is missing: the permission guide replaces the page.
    bool needsPermissions = false;

    // One button per display of the cached content; the row shows with more than one.
    std::vector<DisplayButtonState> displays;
    bool showsDisplaySelector = false;

    // Without a selected display the page asks for one (`noDisplayText`).
    bool hasSelectedDisplay = false;
    std::string statusText;
    std::vector<WindowSnapshotCardState> cards;
    // A display is selected and no card is shown.
    bool showsEmptyState = false;
    // At least one window of the selected display is pinned.
    bool showsUnpinAll = false;

    bool isLoading = false;
    bool isRefreshing = false;
    bool hasLoadedOnce = false;

    std::string applyPinningTitle;
    std::string unpinAllTitle;
    std::string emptyText;
    std::string emptyRefreshTitle;
    std::string noDisplayText;
    std::string pickerToolTip;
    std::string refreshToolTip;
};

}  // namespace tovalo
