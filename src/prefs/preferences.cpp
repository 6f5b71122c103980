/*
 * Typed accessors for each preference key, over a store passed to every call. Readers take the
 * store's optional value and replace a missing or unusable one with the PreferenceDefault value.
 * Writers store the value as given, so range rules such as the opacity clamp apply only on
 * reading.
 */
#include "prefs/preferences.h"

#include <algorithm>
#include <cmath>

#include "prefs/preference_key.h"

namespace tovalo {

bool Preferences::showMenuBarIcon(const PreferencesStore& store) {
    return store.boolValue(PreferenceKey::showMenuBarIcon)
        .value_or(PreferenceDefault::showMenuBarIcon);
}

double Preferences::overlayOpacity(const PreferencesStore& store) {
    const auto stored = store.doubleValue(PreferenceKey::overlayOpacity);
    // NaN is filtered first because std::clamp compares with <, and every comparison with NaN is
    // false, so NaN would pass through the clamp unchanged. Otherwise a stored 1.5 reads as 1.0
    // and -0.2 as 0.0.
    if (!stored || std::isnan(*stored)) {
        return PreferenceDefault::overlayOpacity;
    }
    // Out-of-range values would make the overlay invisible or undefined to draw.
    return std::clamp(*stored, 0.0, 1.0);
}

OverlayActivationMode Preferences::overlayActivationMode(const PreferencesStore& store) {
    const auto raw = store.stringValue(PreferenceKey::overlayActivationMode);
    // Two fallbacks are needed: the key may be absent, or it may hold a string that
    // parseOverlayActivationMode rejects. Both give the default mode.
    return raw ? parseOverlayActivationMode(*raw).value_or(PreferenceDefault::overlayActivationMode)
               : PreferenceDefault::overlayActivationMode;
}

OverlayButtonPosition Preferences::overlayButtonPosition(const PreferencesStore& store) {
    const auto raw = store.stringValue(PreferenceKey::overlayButtonPosition);
    return raw ? parseOverlayButtonPosition(*raw).value_or(PreferenceDefault::overlayButtonPosition)
               : PreferenceDefault::overlayButtonPosition;
}

bool Preferences::launchAtLogin(const PreferencesStore& store) {
    return store.boolValue(PreferenceKey::launchAtLogin).value_or(PreferenceDefault::launchAtLogin);
}

AppTheme Preferences::appTheme(const PreferencesStore& store) {
    const auto raw = store.stringValue(PreferenceKey::appTheme);
    return raw ? parseAppTheme(*raw).value_or(PreferenceDefault::appTheme)
               : PreferenceDefault::appTheme;
}

std::vector<std::string> Preferences::snapshotExcludedAppBundleIDs(const PreferencesStore& store) {
    // An absent list reads as empty, so callers need not tell "never set" from "set to nothing".
    return store.stringList(PreferenceKey::snapshotExcludedAppBundleIDs)
        .value_or(std::vector<std::string>{});
}

std::optional<std::string> Preferences::mainWindowFrame(const PreferencesStore& store) {
    // Returned unparsed; turning it into a rectangle, or falling back when it is absent, is left
    // to the caller.
    return store.stringValue(PreferenceKey::mainWindowFrame);
}

std::optional<std::string> Preferences::preferredLanguage(const PreferencesStore& store) {
    return store.stringValue(PreferenceKey::preferredLanguage);
}

std::optional<std::vector<std::string>> Preferences::appleLanguages(const PreferencesStore& store) {
    // nullopt means no override is stored, which the caller can tell apart from a stored empty
    // list.
    return store.stringList(PreferenceKey::appleLanguages);
}

void Preferences::setShowMenuBarIcon(PreferencesStore& store, bool show) {
    store.setBool(PreferenceKey::showMenuBarIcon, show);
}

void Preferences::setOverlayOpacity(PreferencesStore& store, double opacity) {
    // Stored as given, even outside 0.0–1.0 or as NaN; overlayOpacity clamps it or defaults it
    // when read.
    store.setDouble(PreferenceKey::overlayOpacity, opacity);
}

void Preferences::setOverlayActivationMode(PreferencesStore& store, OverlayActivationMode mode) {
    // Stored as the enum's raw value text, the form the reader hands to
    // parseOverlayActivationMode.
    store.setString(PreferenceKey::overlayActivationMode, std::string(rawValue(mode)));
}

void Preferences::setOverlayButtonPosition(PreferencesStore& store,
                                           OverlayButtonPosition position) {
    store.setString(PreferenceKey::overlayButtonPosition, std::string(rawValue(position)));
}

void Preferences::setLaunchAtLogin(PreferencesStore& store, bool enabled) {
    store.setBool(PreferenceKey::launchAtLogin, enabled);
}

void Preferences::setAppTheme(PreferencesStore& store, AppTheme theme) {
    store.setString(PreferenceKey::appTheme, std::string(rawValue(theme)));
}

void Preferences::setSnapshotExcludedAppBundleIDs(PreferencesStore& store,
                                                  const std::vector<std::string>& bundleIDs) {
    store.setStringList(PreferenceKey::snapshotExcludedAppBundleIDs, bundleIDs);
}

void Preferences::setMainWindowFrame(PreferencesStore& store, std::string frame) {
    // Not checked against the rectangle format; whatever is stored here is what mainWindowFrame
    // returns.
    store.setString(PreferenceKey::mainWindowFrame, std::move(frame));
}

void Preferences::setPreferredLanguage(PreferencesStore& store, AppLanguage language) {
    // Only writes the choice. Nothing here switches the translator or posts an announcement.
    store.setString(PreferenceKey::preferredLanguage, std::string(rawValue(language)));
}

}  // namespace tovalo
