#pragma once

// The window the picker offers under the pointer, and what the HUD says when it offers none.

#include <string>

#include "base/geometry.h"
#include "platform/capture_types.h"
#include "platform/image.h"

namespace tovalo {

struct SelectionCandidate {
    SCWindow window;
    // The display the window is taken to lie on.
    SCDisplay display;
    // Screen coordinates.
    Rect frame;
    std::string title;
    std::string appName;
    ImageRef appIcon;
    // Shown, but never pinned.
    bool isExcluded = false;
};

enum class SelectionEmptyState {
    // Selectable windows exist; none is under the pointer.
    noCandidate,
    // The window under the pointer is on the built-in ignore lists.
    ignoredWindow,
    // No selectable window exists.
    noWindowsAvailable,
};

}  // namespace tovalo
