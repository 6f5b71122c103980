// The unpin-all / restore toggle of the pinned window manager, over its window history.

#include <map>

#include "base/debug_log.h"
#include "pinning/pinned_window_manager.h"

namespace tovalo {

namespace {

constexpr const char* kLogTag = "PinnedWindow";

// Returns the first display, in list order, whose frame intersects; the pointer refers into
// `displays` and lives only as long as it.
const SCDisplay* firstIntersecting(const std::vector<SCDisplay>& displays, const Rect& frame) {
    for (const SCDisplay& display : displays) {
        if (intersects(display.frame, frame)) {
            return &display;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<FilteredShareableContent> PinnedWindowManager::cachedContent() const {
    // Without a cached-content provider, no content is available.
    return cachedContent_ ? cachedContent_() : std::nullopt;
}

std::vector<WindowHistoryManager::Entry> PinnedWindowManager::currentHistoryEntries() const {
    const auto content = cachedContent();
    // An empty list lets the lookup below run the same way when there is no content.
    const std::vector<SCDisplay> noDisplays;
    const std::vector<SCDisplay>& displays = content ? content->displays : noDisplays;

    std::vector<WindowHistoryManager::Entry> entries;
    for (const auto& [windowID, pinned] : pinnedWindows_.get()) {
        // Uses the window frame recorded at pin time; if it meets no current display, or no
        // content is cached, the pin-time display ID is kept.
        const SCDisplay* display = firstIntersecting(displays, pinned.window.frame);
        std::optional<PinnedOverlayState> overlayState;
        if (auto found = overlayStates_.find(windowID); found != overlayStates_.end()) {
            overlayState = found->second;
        }
        entries.push_back(
            {windowID, display ? display->displayID : pinned.display.displayID, overlayState});
    }
    return entries;
}

void PinnedWindowManager::toggleAllWindows() {
    auto entries = currentHistoryEntries();
    // Nothing pinned: the toggle restores the last saved set instead.
    if (entries.empty()) {
        restorePreviousWindows();
        return;
    }
    // Saved before closing, since close forgets each window's overlay state.
    history_->previousEntries().set(entries);
    TOVALO_DEBUG_LOG(kLogTag, "unpinned all windows",
                     {{"count", static_cast<std::int64_t>(entries.size())}});
    for (const auto& entry : entries) {
        close(entry.windowID);
    }
}

void PinnedWindowManager::restorePreviousWindows() {
    const auto entries = history_->previousEntries().get();
    if (entries.empty()) {
        return;
    }
    // Without cached content nothing is restored and the saved entries stay.
    const auto content = cachedContent();
    if (!content) {
        return;
    }
    // Points into content->windows, which lives in the local copy for the whole loop.
    std::map<WindowID, const SCWindow*> windows;
    for (const SCWindow& window : content->windows) {
        windows.emplace(window.windowID, &window);
    }
    const std::vector<SCDisplay>& displays = content->displays;
    for (const auto& entry : entries) {
        auto found = windows.find(entry.windowID);
        // Windows that no longer exist are skipped, as is everything when no display is known.
        if (found == windows.end() || displays.empty()) {
            continue;
        }
        const SCWindow& window = *found->second;
        const SCDisplay* display = firstIntersecting(displays, window.frame);
        // Display choice: the first one meeting the window's current frame, else the saved display
        // ID, else the first display. Example: a window now off every screen whose saved display
        // was unplugged goes to displays.front().
        for (auto it = displays.begin(); !display && it != displays.end(); ++it) {
            if (it->displayID == entry.displayID) {
                display = &*it;
            }
        }
        if (!display) {
            display = &displays.front();
        }
        // The saved overlay state seeds the new overlay's settings.
        present(window, *display, entry.overlayState);
    }
}

}  // namespace tovalo
