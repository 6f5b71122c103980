/*
 * Fills the settings texts by looking up each source string in the given translator. The view
 * calls make when it is built and again after each language change, so the texts follow whatever
 * the translator returns at that moment.
 */
#include "screens/general_settings_texts.h"

namespace tovalo {

GeneralSettingsTexts GeneralSettingsTexts::make(const Translator& translator) {
    const Translator& tr = translator;
    // Every field of the struct is assigned below; a field left out would stay an empty string.
    GeneralSettingsTexts t;
    t.generalTab = tr.translate("GeneralSettingsView", "General");
    t.shortcutsTab = tr.translate("GeneralSettingsView", "Shortcuts");
    t.appearance = tr.translate("GeneralSettingsView", "Appearance:");
    t.themeSystem = tr.translate("GeneralSettingsView", "System Default");
    t.themeLight = tr.translate("GeneralSettingsView", "Light");
    t.themeDark = tr.translate("GeneralSettingsView", "Dark");
    t.launchAtLogin = tr.translate("GeneralSettingsView", "Launch at Login:");
    //: The icon in the desktop's system tray (notification area).
    t.showInTray = tr.translate("GeneralSettingsView", "Show in Tray:");
    t.activationMode = tr.translate("GeneralSettingsView", "Activation Mode:");
    t.hover = tr.translate("GeneralSettingsView", "Hover");
    t.click = tr.translate("GeneralSettingsView", "Click");
    t.none = tr.translate("GeneralSettingsView", "None");
    t.activationModeCaption =
        tr.translate("GeneralSettingsView", "Choose how pinned windows behave.");
    t.buttonPosition = tr.translate("GeneralSettingsView", "Button Position:");
    t.topLeft = tr.translate("GeneralSettingsView", "Top Left");
    t.topRight = tr.translate("GeneralSettingsView", "Top Right");
    t.bottomLeft = tr.translate("GeneralSettingsView", "Bottom Left");
    t.bottomRight = tr.translate("GeneralSettingsView", "Bottom Right");
    t.buttonPositionCaption = tr.translate(
        "GeneralSettingsView", "Choose where the control button appears on pinned windows.");
    t.opacity = tr.translate("GeneralSettingsView", "Opacity:");
    t.excludedApps = tr.translate("GeneralSettingsView", "Excluded Apps:");
    t.manage = tr.translate("GeneralSettingsView", "Manage");
    t.excludedAppsCaption =
        tr.translate("GeneralSettingsView", "Apps in this list won’t appear in the window picker.");
    t.chooserTitle = tr.translate("GeneralSettingsView", "Select Application");
    t.language = tr.translate("GeneralSettingsView", "Language:");
    //: Follow the desktop's language.
    t.languageSystem = tr.translate("GeneralSettingsView", "System");
    t.languageEnglish = "English";
    t.languageChinese = "简体中文";
    return t;
}

}  // namespace tovalo
