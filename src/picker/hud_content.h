#pragma once

// What the HUD says: its two headline rows, the application and window rows, the icon, and the
// colours, for a candidate or for one of the empty states. Texts are in the interface language.

#include <string>

#include "picker/app_icon_cache.h"
#include "picker/selection_candidate.h"
#include "platform/selection_surface_state.h"
#include "platform/translator.h"

namespace tovalo {

struct HudContent {
    std::string title;
    std::string subtitle;
    // Empty: the row is hidden.
    std::string appName;
    std::string windowTitle;
    // nullptr: the icon is hidden.
    ImageRef appIcon;

    // A candidate is shown.
    bool detailHasContent = false;
    // The divider and the application section are shown.
    bool shouldShowAppDetails = false;
    bool isExcludedCandidate = false;

    RgbaColor titleColor;
    RgbaColor subtitleColor;
    RgbaColor appNameColor;
    RgbaColor windowTitleColor;
    double appIconAlpha = 1;
};

struct HudCandidate {
    std::string title;
    std::string appName;
    ImageRef appIcon;
    bool isPinned = false;
    bool isExcluded = false;
};

// `icons` supplies the fallback icon of an application without one.
HudContent candidateHudContent(const HudCandidate& candidate, const Translator& translator,
                               const AppIconCache& icons);
HudContent emptyHudContent(SelectionEmptyState state, const Translator& translator);

// Cuts a title of 49 or more characters (code points) to 48 and "…".
std::string shortenedWindowTitle(const std::string& title);

}  // namespace tovalo
