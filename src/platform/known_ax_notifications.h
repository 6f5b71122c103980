#pragma once

// The accessibility notifications an AXObserver can deliver; every backend refuses the others.

#include <string_view>

#include "platform/accessibility_service.h"

namespace tovalo {

inline bool isKnownAXNotification(std::string_view notification) {
    return notification == AXNotification::moved || notification == AXNotification::resized ||
           notification == AXNotification::uiElementDestroyed ||
           notification == AXNotification::windowMiniaturized ||
           notification == AXNotification::windowDeminiaturized;
}

}  // namespace tovalo
