/*
 * Decides which windows the picker leaves out on its own: those whose trimmed title is one of
 * three fixed names, and those whose application's trimmed bundle identifier is in the built-in
 * exclusion set. hasSelectableWindows combines this test with the content's excluded IDs.
 */
#include "picker/ignored_windows.h"

#include "base/text_trimming.h"
#include "capture/built_in_excluded_bundle_ids.h"

namespace tovalo {

const std::set<std::string, std::less<>>& permanentlyIgnoredWindowTitles() {
    // A function-local static, built once on the first call and shared by every caller.
    static const std::set<std::string, std::less<>> titles{"Desktop", "Notification Center",
                                                           "Control Center"};
    return titles;
}

const std::set<std::string, std::less<>>& permanentlyIgnoredBundleIDs() {
    return builtInExcludedBundleIDs();
}

bool isIgnoredWindow(const SCWindow& window) {
    // An absent title counts as the empty one.
    const std::string_view title =
        window.title ? trimWhitespaceAndNewlines(*window.title) : std::string_view();
    if (permanentlyIgnoredWindowTitles().contains(title)) {
        return true;
    }
    // A window without an owning application can be ignored only by its title.
    return window.owningApplication &&
           permanentlyIgnoredBundleIDs().contains(
               trimWhitespaceAndNewlines(window.owningApplication->bundleIdentifier));
}

bool hasSelectableWindows(const std::optional<PickerShareableContent>& content) {
    if (!content) {
        return false;
    }
    for (const auto& window : content->windows) {
        if (!content->excludedWindowIDs.contains(window.windowID) && !isIgnoredWindow(window)) {
            return true;
        }
    }
    return false;
}

}  // namespace tovalo
