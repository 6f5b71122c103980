#pragma once

// How a window selection started from outside the interface (the control interface's "select")
// ended, so the caller can answer once the user is done.

#include <functional>
#include <string>

#include "platform/capture_types.h"

namespace tovalo {

struct SelectionOutcome {
    enum class Kind {
        pinned,
        // The chosen window was pinned and is unpinned now.
        unpinned,
        cancelled,
        // No selection was started: one is running already, a permission is missing, there is
        // no picker, or no window or display can be read.
        refused,
    };
    Kind kind = Kind::refused;
    // The window pinned or unpinned.
    WindowID windowID = 0;
    // The cancel reason's raw value ("esc_key"), or why the selection was refused.
    std::string detail;
};

using SelectionOutcomeHandler = std::function<void(SelectionOutcome)>;

}  // namespace tovalo
