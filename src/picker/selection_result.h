#pragma once

// How a window selection ends: with a window to pin or unpin, or cancelled for a reason.

#include <optional>
#include <string_view>
#include <variant>

#include "platform/capture_types.h"

namespace tovalo {

enum class SelectionCancelReason { escKey, closeButton, programmatic };

std::string_view rawValue(SelectionCancelReason reason);

// No value for anything but the three raw values.
std::optional<SelectionCancelReason> selectionCancelReasonFromRaw(std::string_view raw);

struct SelectionPin {
    SCWindow window;
    SCDisplay display;
};

// The clicked window was pinned.
struct SelectionUnpin {
    SCWindow window;
};

using SelectionResult = std::variant<SelectionPin, SelectionUnpin>;

}  // namespace tovalo
