#pragma once

// What must hold between the pinned window registry, its overlays, the capture streams and the
// simulated desktop, checked by the soak after every step. Each check returns the broken rules as
// readable lines (empty: all hold), so a failure names every broken rule at once.
//
// Always, even with work still queued:
//   - the registry's side tables (pin numbers, close watches, overlay settings, snapshots) hold
//     exactly (or at most) the pinned windows;
//   - every pinned window has exactly one open overlay panel, the one its entry names;
//   - no open overlay panel without a pinned source.
// Once the desktop has settled:
//   - nothing is half unpinned, and a window gone for longer than the slowest poll is not pinned;
//   - an overlay is shown iff its source is shown on the current desktop (not minimised, not full
//     screen) and overlays are not suspended (lock, sleep); a shown overlay covers its source and
//     captures it with one running stream; a hidden one captures nothing;
//   - no capture stream runs for a window that is not pinned;
//   - `ctl list`, `ctl status` and the tray's window list mark exactly the pinned windows.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_harness.h"
#include "pinning/pinned_overlay_view.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_platform_window.h"
#include "prefs/notification_name.h"

namespace tovalo::soak {

inline std::string describeIDs(const std::set<WindowID>& ids) {
    std::ostringstream out;
    out << "{";
    for (WindowID id : ids) {
        out << " " << id;
    }
    out << " }";
    return out.str();
}

inline std::string describeRect(const Rect& rect) {
    std::ostringstream out;
    out << "(" << rect.minX() << ", " << rect.minY() << ", " << rect.width() << " x "
        << rect.height() << ")";
    return out.str();
}

inline std::set<WindowID> pinnedIDs(AppHarness& app) {
    std::set<WindowID> ids;
    for (const auto& [id, entry] : app.root->pinnedWindowManager()->pinnedWindows().get()) {
        ids.insert(id);
    }
    return ids;
}

// The rules that hold at any time on the main thread.
inline std::vector<std::string> structuralViolations(AppHarness& app) {
    std::vector<std::string> broken;
    auto& manager = *app.root->pinnedWindowManager();
    const auto pinned = manager.pinnedWindows().get();
    const auto ids = pinnedIDs(app);

    if (manager.windowCloseObserverIDs() != ids) {
        broken.push_back("close watches " + describeIDs(manager.windowCloseObserverIDs()) +
                         " != pinned " + describeIDs(ids));
    }
    for (WindowID id : ids) {
        if (!manager.pinGeneration(id)) {
            broken.push_back("pinned window " + std::to_string(id) + " has no pin number");
        }
    }
    for (const auto& [id, state] : manager.overlayStates()) {
        if (!ids.contains(id)) {
            broken.push_back("overlay settings kept for unpinned window " + std::to_string(id));
        }
    }
    for (const auto& [id, snapshot] : manager.cachedSnapshots()) {
        if (!ids.contains(id)) {
            broken.push_back("snapshot kept for unpinned window " + std::to_string(id));
        }
    }

    // Open overlay panels, by the source they show.
    std::map<WindowID, std::vector<std::shared_ptr<sim::SimPlatformWindow>>> overlays;
    for (const auto& window : app.desktop->ownWindowsFrontToBack()) {
        if (window->isClosed()) {
            continue;
        }
        if (auto view = std::dynamic_pointer_cast<PinnedOverlayView>(window->content())) {
            overlays[view->windowID()].push_back(window);
        }
    }
    for (const auto& [id, entry] : pinned) {
        const auto it = overlays.find(id);
        const std::size_t count = it == overlays.end() ? 0 : it->second.size();
        if (count != 1) {
            broken.push_back("pinned window " + std::to_string(id) + " has " +
                             std::to_string(count) + " open overlays");
        } else if (it->second.front() != entry.panel) {
            broken.push_back("pinned window " + std::to_string(id) +
                             "'s open overlay is not its entry's panel");
        }
        if (entry.panel->isClosed()) {
            broken.push_back("pinned window " + std::to_string(id) + "'s panel is closed");
        }
    }
    for (const auto& [id, windows] : overlays) {
        if (!ids.contains(id)) {
            broken.push_back(std::to_string(windows.size()) +
                             " open overlays without a pinned source " + std::to_string(id));
        }
    }
    return broken;
}

// Whether the overlay of a pinned source should be shown now.
inline bool overlayShouldShow(const AppHarness& app, WindowID id) {
    const auto source = app.desktop->window(id);
    if (!source) {
        return false;
    }
    const bool onCurrentDesktop =
        source->desktop == 0 || source->desktop == app.desktop->currentDesktop();
    // The program relays each lock, sleep and switch-away as it comes, unpaired: the last
    // announcement decides (waking while locked resumes the overlays).
    const bool suspended = !app.announcements.empty() &&
                           app.announcements.back() == NotificationName::pinnedWindowsShouldSuspend;
    return !source->isMinimized && !source->isFullScreen && source->isOrderedIn &&
           onCurrentDesktop && !suspended;
}

// The rules that hold once queued work has run and the capture streams have settled.
// `recentlyGone`: windows that died too recently for the slowest poll to have seen it (a source
// followed by polling alone learns of its end within the longest polling interval).
inline std::vector<std::string> settledViolations(AppHarness& app,
                                                  const std::set<WindowID>& recentlyGone) {
    std::vector<std::string> broken = structuralViolations(app);
    auto& manager = *app.root->pinnedWindowManager();
    auto& capture = app.desktop->captureService();
    const auto ids = pinnedIDs(app);

    if (!manager.panelsBeingClosed().empty()) {
        broken.push_back("panels still being closed " + describeIDs(manager.panelsBeingClosed()));
    }
    for (const auto& [id, entry] : manager.pinnedWindows().get()) {
        const std::string name = "pinned window " + std::to_string(id);
        const auto source = app.desktop->window(id);
        if (!source) {
            if (!recentlyGone.contains(id)) {
                broken.push_back(name + " is gone but still pinned");
            }
            continue;
        }
        const bool shouldShow = overlayShouldShow(app, id);
        const auto view = std::dynamic_pointer_cast<PinnedOverlayView>(entry.panel->content());
        if (entry.panel->isVisible() != shouldShow) {
            broken.push_back(name + (shouldShow ? " should show its overlay but it is hidden"
                                                : " should hide its overlay but it is shown"));
        }
        if (view && view->isOverlayTemporarilyHidden() == shouldShow) {
            broken.push_back(name + "'s overlay view disagrees on being hidden");
        }
        if (shouldShow && entry.panel->frame() != app.desktop->toScreenRect(source->frame)) {
            broken.push_back(name + "'s overlay at " + describeRect(entry.panel->frame()) +
                             " does not cover its source at " +
                             describeRect(app.desktop->toScreenRect(source->frame)));
        }
        const int running = capture.runningStreamCount(id);
        if (running != (shouldShow ? 1 : 0)) {
            broken.push_back(name + " has " + std::to_string(running) + " running streams while " +
                             (shouldShow ? "shown" : "hidden"));
        }
    }
    for (const auto& state : app.desktop->windowsFrontToBack()) {
        if (!state.isOwnWindow && !ids.contains(state.windowID) &&
            capture.activeStreamCount(state.windowID) != 0) {
            broken.push_back("unpinned window " + std::to_string(state.windowID) +
                             " is still captured");
        }
    }
    return broken;
}

}  // namespace tovalo::soak
