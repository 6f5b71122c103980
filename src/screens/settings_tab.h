#pragma once

// The settings screen's two inner tabs, in the order they are shown.

#include <array>
#include <string_view>

namespace tovalo {

enum class SettingsTab { general, shortcuts };

inline constexpr std::array<SettingsTab, 2> kAllSettingsTabs{SettingsTab::general,
                                                             SettingsTab::shortcuts};

// "general" or "shortcuts".
constexpr std::string_view rawValue(SettingsTab tab) {
    return tab == SettingsTab::general ? "general" : "shortcuts";
}

}  // namespace tovalo
