#pragma once

// An application the settings screen shows: in the list of known applications and as the tag
// of an excluded one.

#include <string>

#include "platform/image.h"

namespace tovalo {

struct InstalledAppInfo {
    std::string bundleIdentifier;
    std::string name;
    // None when the application cannot be found.
    ImageRef icon;

    friend bool operator==(const InstalledAppInfo&, const InstalledAppInfo&) = default;
};

}  // namespace tovalo
