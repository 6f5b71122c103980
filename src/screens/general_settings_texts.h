#pragma once

// Every text of the settings tab, in the interface language (context "GeneralSettingsView").

#include <string>

#include "platform/translator.h"

namespace tovalo {

struct GeneralSettingsTexts {
    std::string generalTab;
    std::string shortcutsTab;

    std::string appearance;
    std::string themeSystem;
    std::string themeLight;
    std::string themeDark;
    std::string launchAtLogin;
    std::string showInTray;
    std::string activationMode;
    std::string hover;
    std::string click;
    std::string none;
    std::string activationModeCaption;
    std::string buttonPosition;
    std::string topLeft;
    std::string topRight;
    std::string bottomLeft;
    std::string bottomRight;
    std::string buttonPositionCaption;
    std::string opacity;
    std::string excludedApps;
    std::string manage;
    std::string excludedAppsCaption;
    std::string chooserTitle;
    std::string language;
    std::string languageSystem;
    // Each language by its own name, untranslated.
    std::string languageEnglish;
    std::string languageChinese;

    static GeneralSettingsTexts make(const Translator& translator);
};

}  // namespace tovalo
