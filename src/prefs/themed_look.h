#pragma once

// What the program's own widgets paint with for the user's theme choice: the light or dark
// appearance, the palette and the window background. Overlay controls keep their fixed look and
// do not use it.

#include "platform/operating_system_info.h"
#include "prefs/app_theme.h"
#include "prefs/appearance.h"
#include "prefs/color.h"
#include "prefs/palette.h"

namespace tovalo {

struct ThemedLook {
    Appearance appearance = Appearance::light;
    Palette palette;
    Color windowBackground;

    // `choice` as the user stored it; `systemTheme` the detected desktop theme.
    static ThemedLook of(AppTheme choice, AppTheme systemTheme, OperatingSystemVersion osVersion);

    friend constexpr bool operator==(const ThemedLook&, const ThemedLook&) = default;
};

}  // namespace tovalo
