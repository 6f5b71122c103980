/*
 * Turns a pointer location into a SelectionCandidate. `find` first hit-tests the cached
 * window-server list, limited to the windows the content offers. It falls back to the nearest
 * offered window only when that list is unavailable or the hit test misses. Either path yields a
 * Placement, which is matched to a display, checked for exclusion and filled in with title,
 * application name and icon. The list cache and icon cache are members, so their contents carry
 * over from one call to the next.
 */
#include "picker/candidate_finder.h"

#include <algorithm>
#include <utility>

#include "picker/candidate_texts.h"
#include "picker/nearest_window.h"
#include "picker/window_list_hit_test.h"

namespace tovalo {

namespace {

// Where the chosen window was found. `frame` and `screen` come from the hit test or the
// nearest-window search. `rawFrame` holds the unconverted bounds (the hit's raw bounds, or the
// window's own frame), which displayFor matches by area.
struct Placement {
    const SCWindow* window = nullptr;
    Rect frame;
    Screen screen;
    Rect rawFrame;
};

std::optional<SCDisplay> displayFor(const Placement& placement,
                                    const std::vector<SCDisplay>& displays) {
    for (const auto& display : displays) {
        // A screen without a readable display number is matched by area instead.
        const bool matches = placement.screen.displayID != 0
                                 ? display.displayID == placement.screen.displayID
                                 : intersects(display.frame, placement.rawFrame);
        if (matches) {
            return display;
        }
    }
    // When no display matches, the first one is used. A candidate is lost here only when there are
    // no displays at all.
    if (displays.empty()) {
        return std::nullopt;
    }
    return displays.front();
}

}  // namespace

CandidateFinder::CandidateFinder(std::shared_ptr<WindowServerInfo> windowServerInfo,
                                 std::shared_ptr<DispatchRuntime> runtime,
                                 std::shared_ptr<Workspace> workspace,
                                 std::shared_ptr<Translator> translator)
    : windowServerInfo_(windowServerInfo),
      translator_(std::move(translator)),
      listCache_(std::move(windowServerInfo), std::move(runtime)),
      icons_(std::move(workspace)) {}

std::optional<SelectionCandidate> CandidateFinder::find(
    Point point, const PickerShareableContent& content, const std::set<WindowID>& overlayWindowIDs,
    const SelectionScreenLayout& layout, const std::function<bool(WindowID)>& isPinned) {
    std::optional<Placement> placement;
    if (const ValueList* list = listCache_.list()) {
        // Collecting the offered IDs limits the hit test to windows the content holds, and the
        // find_if below relies on this to locate the hit's window.
        std::set<WindowID> offered;
        for (const auto& window : content.windows) {
            offered.insert(window.windowID);
        }
        if (auto hit = hitTestWindowList(point, *list, offered, overlayWindowIDs, layout)) {
            auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                       [&](const SCWindow& offeredWindow) {
                                           return offeredWindow.windowID == hit->windowID;
                                       });
            placement = Placement{&*window, hit->frame, hit->screen, hit->rawBounds};
        }
    }
    if (!placement) {
        auto nearest = nearestWindow(point, content.windows, layout);
        if (!nearest) {
            return std::nullopt;
        }
        const SCWindow& window = content.windows[nearest->index];
        // On this path the window's own frame is what displayFor matches by area.
        placement = Placement{&window, nearest->frame, nearest->screen, window.frame};
    }
    auto display = displayFor(*placement, content.displays);
    if (!display) {
        return std::nullopt;
    }
    const SCWindow& window = *placement->window;
    const bool isExcluded = content.excludedWindowIDs.contains(window.windowID);
    // An excluded window is still offered, marked excluded, unless every offered window is
    // excluded too; a pinned window is kept so it can be unpinned. Example: one excluded window
    // among three gives a candidate with isExcluded true.
    if (isExcluded && !isPinned(window.windowID) &&
        std::all_of(content.windows.begin(), content.windows.end(), [&](const SCWindow& other) {
            return content.excludedWindowIDs.contains(other.windowID);
        })) {
        return std::nullopt;
    }
    return SelectionCandidate{
        .window = window,
        .display = *display,
        .frame = placement->frame,
        .title = candidateTitle(window, *windowServerInfo_, *translator_),
        .appName = candidateAppName(window, *translator_),
        .appIcon = icons_.icon(window),
        .isExcluded = isExcluded,
    };
}

}  // namespace tovalo
