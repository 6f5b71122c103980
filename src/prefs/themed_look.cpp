/*
 * Resolves the user's theme choice against the detected desktop theme into one look. AppStyles
 * supplies the appearance, the window background and the palette, which also depends on the OS
 * version.
 */
#include "prefs/themed_look.h"

#include "prefs/app_styles.h"

namespace tovalo {

ThemedLook ThemedLook::of(AppTheme choice, AppTheme systemTheme, OperatingSystemVersion osVersion) {
    return ThemedLook{
        .appearance = AppStyles::appearance(choice, systemTheme),
        .palette = AppStyles::palette(choice, systemTheme, osVersion),
        .windowBackground = AppStyles::windowBackgroundColor(choice, systemTheme),
    };
}

}  // namespace tovalo
