#pragma once

// The fixed texts of an overlay's control bar and menu in the current interface language.

#include <string>

#include "platform/translator.h"
#include "screens/label_around_field.h"

namespace tovalo {

struct OverlayControlsTexts {
    std::string openMainWindow;
    std::string activationMode;
    std::string hover;
    std::string click;
    std::string none;
    std::string buttonPosition;
    std::string topLeft;
    std::string topRight;
    std::string bottomLeft;
    std::string bottomRight;
    std::string opacity;
    std::string autoUnpin;
    // Around the minutes field, in the order the language puts them.
    LabelAroundField minutesLabel;
    std::string confirm;
    std::string unpinIn;
    std::string stop;

    static OverlayControlsTexts make(const Translator& translator);
};

}  // namespace tovalo
