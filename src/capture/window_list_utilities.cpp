/*
 * Decides which display each window is listed under, orders the lists and derives each window's
 * name, title and icon. One comparator, by application name and then title, backs both sort
 * predicates. windows() filters one display's windows through the context's exclusion and pin
 * functions and bestDisplayID. entries() runs windows() for every display, keeps each window ID
 * once and sorts the whole result again. Presentation trims the name and title first, and the icon
 * lookup then uses that trimmed name.
 */
#include "capture/window_list_utilities.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "base/canonical_string_order.h"
#include "base/text_trimming.h"

namespace tovalo {

namespace {

constexpr const char* kGenericApplicationFileType = "app";

// Untrimmed on purpose, so a name with a leading space sorts by that space and may differ from the
// presented name.
std::string_view orderingAppName(const SCWindow& window) {
    if (!window.owningApplication) {
        return kUnknownAppName;
    }
    return window.owningApplication->applicationName;
}

// A title that is present but empty is compared as empty, not as the placeholder.
std::string_view orderingTitle(const SCWindow& window) {
    if (!window.title) {
        return kUntitledWindowTitle;
    }
    return *window.title;
}

// Negative, zero or positive by application name, then title.
int compareWindows(const SCWindow& a, const SCWindow& b) {
    // Titles decide only between windows whose application names compare equal.
    const int byName = compareCanonically(orderingAppName(a), orderingAppName(b));
    if (byName != 0) {
        return byName;
    }
    return compareCanonically(orderingTitle(a), orderingTitle(b));
}

// Returns an owned copy, so callers can test it for emptiness and keep it.
std::string trimmed(std::string_view text) {
    return std::string(trimWhitespaceAndNewlines(text));
}

}  // namespace

std::optional<DisplayID> WindowListUtilities::bestDisplayID(
    const SCWindow& window, const std::vector<SCDisplay>& displays) {
    // Starting at 0 with a strict comparison means a zero-area overlap never wins, and an equal
    // area never replaces an earlier display. For example, overlaps of 100 × 50 on the first
    // display and 50 × 100 on the second keep the first.
    double bestArea = 0;
    std::optional<DisplayID> best;
    for (const SCDisplay& display : displays) {
        if (!intersects(display.frame, window.frame)) {
            continue;
        }
        const Rect overlap = intersection(display.frame, window.frame);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = display.displayID;
        }
    }
    return best;
}

bool WindowListUtilities::windowOrderLess(const SCWindow& a, const SCWindow& b) {
    return compareWindows(a, b) < 0;
}

bool WindowListUtilities::entryOrderLess(const WindowListEntry& a, const WindowListEntry& b) {
    const int byWindow = compareWindows(a.window, b.window);
    if (byWindow != 0) {
        return byWindow < 0;
    }
    // Only windows with equal names and titles reach this, such as two untitled windows of one
    // application listed under different displays.
    return a.display.displayID < b.display.displayID;
}

std::vector<SCWindow> WindowListUtilities::windows(const SCDisplay& display,
                                                   const std::vector<SCWindow>& windows,
                                                   const std::vector<SCDisplay>& displays,
                                                   const WindowListContext& context) {
    std::vector<SCWindow> listed;
    for (const SCWindow& window : windows) {
        // Checked before any pin rule, so an excluded pinned window is never listed.
        if (context.isExcluded && context.isExcluded(window)) {
            continue;
        }
        // A pinned window stays under the display it was pinned on, wherever it is now.
        if (context.pinnedDisplayID) {
            // Once a pinned display is known, that alone decides: the window is listed under it
            // even if it is off screen or has no owning application, and under no other display.
            if (const auto pinnedOn = context.pinnedDisplayID(window.windowID)) {
                if (*pinnedOn == display.displayID) {
                    listed.push_back(window);
                }
                continue;
            }
        }
        const auto best = bestDisplayID(window, displays);
        const bool onThisDisplay = best && *best == display.displayID;
        // A pinned window without a pinned display needs only its best display. Being on screen
        // and having an owning application are not required.
        if (context.isPinned && context.isPinned(window.windowID)) {
            if (onThisDisplay) {
                listed.push_back(window);
            }
            continue;
        }
        if (window.isOnScreen && window.owningApplication && onThisDisplay) {
            listed.push_back(window);
        }
    }
    // Stable, so windows that compare equal keep their input order.
    std::stable_sort(listed.begin(), listed.end(), windowOrderLess);
    return listed;
}

std::vector<WindowListEntry> WindowListUtilities::entries(const std::vector<SCDisplay>& displays,
                                                          const std::vector<SCWindow>& windows,
                                                          const WindowListContext& context) {
    // If the same window ID appears more than once in the input, only the first display in the
    // given order keeps it.
    std::set<WindowID> seen;
    std::vector<WindowListEntry> result;
    for (const SCDisplay& display : displays) {
        // Moving is possible because windows() returns a fresh vector that nothing else uses.
        for (SCWindow& window : WindowListUtilities::windows(display, windows, displays, context)) {
            if (seen.insert(window.windowID).second) {
                result.push_back(WindowListEntry{std::move(window), display});
            }
        }
    }
    // This sort mixes the displays' lists together. Display order matters only for which display
    // claims a window.
    std::stable_sort(result.begin(), result.end(), entryOrderLess);
    return result;
}

std::string WindowListUtilities::presentedAppName(const SCWindow& window) {
    std::string appName;
    if (window.owningApplication) {
        appName = trimmed(window.owningApplication->applicationName);
        // A name that is only white space, such as "  ", falls back to the trimmed identifier.
        if (appName.empty()) {
            appName = trimmed(window.owningApplication->bundleIdentifier);
        }
    }
    return appName.empty() ? std::string(kUnknownAppName) : appName;
}

std::optional<std::string> WindowListUtilities::presentedTitle(const SCWindow& window) {
    if (window.title) {
        if (std::string title = trimmed(*window.title); !title.empty()) {
            return title;
        }
    }
    return std::nullopt;
}

WindowPresentation WindowListUtilities::presentation(const SCWindow& window,
                                                     const Workspace& workspace) {
    std::string appName = presentedAppName(window);
    // The icon is looked up with the presented name, so a missing name searches for the
    // placeholder or the identifier.
    ImageRef icon = appIcon(window, appName, workspace);
    return WindowPresentation{std::move(appName), presentedTitle(window), std::move(icon)};
}

ImageRef WindowListUtilities::appIcon(const SCWindow& window, const std::string& appName,
                                      const Workspace& workspace) {
    if (window.owningApplication) {
        const std::string bundleID = trimmed(window.owningApplication->bundleIdentifier);
        if (!bundleID.empty()) {
            // Only the first running instance is asked. If it has no icon, the lookup goes on by
            // name rather than trying later instances.
            const auto running = workspace.runningApplications(bundleID);
            if (!running.empty() && running.front()) {
                if (ImageRef icon = running.front()->icon()) {
                    return icon;
                }
            }
        }
    }
    if (const auto path = workspace.fullPathForApplication(appName)) {
        return workspace.iconForFile(*path);
    }
    return workspace.iconForFileType(kGenericApplicationFileType);
}

}  // namespace tovalo
