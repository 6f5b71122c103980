#pragma once

// Windows the picker never offers unless they are pinned: system chrome by title, and the
// applications of the built-in exclusions (this program, windows without an application
// identifier, desktop utilities). Matching is exact after trimming white space.

#include <optional>
#include <set>
#include <string>

#include "capture/picker_shareable_content.h"
#include "platform/capture_types.h"

namespace tovalo {

const std::set<std::string, std::less<>>& permanentlyIgnoredWindowTitles();
const std::set<std::string, std::less<>>& permanentlyIgnoredBundleIDs();

bool isIgnoredWindow(const SCWindow& window);

// Some window of the content is neither excluded nor ignored.
bool hasSelectableWindows(const std::optional<PickerShareableContent>& content);

}  // namespace tovalo
