#pragma once

// What the status menu's window list shows, in a form cheap to compare: one string per listed
// window, "<window ID>-<trimmed title>-<p|u>" (p: pinned). Equal sets mean the list would look
// the same, so it is not rebuilt; order does not matter.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "capture/window_list_utilities.h"

namespace tovalo {

using WindowListSignature = std::set<std::string>;

WindowListSignature windowListSignature(const std::vector<WindowListEntry>& entries,
                                        const std::function<bool(WindowID)>& isPinned);

}  // namespace tovalo
