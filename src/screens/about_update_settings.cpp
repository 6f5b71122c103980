/*
 * Keeps the updater's switches as Boolean preferences and drives the checker from them.
 * checkForUpdatesAtLaunch reads the flags that configureUpdatePreferences settles, so on a first
 * launch the latter has to run first for a check to happen. Every check is skipped when no checker
 * was given.
 */
#include "screens/about_update_settings.h"

#include <utility>

#include "prefs/preference_key.h"

namespace tovalo {

AboutUpdateSettings::AboutUpdateSettings(std::shared_ptr<PreferencesStore> preferences,
                                         std::shared_ptr<UpdateChecker> checker)
    : preferences_(std::move(preferences)), checker_(std::move(checker)) {}

bool AboutUpdateSettings::automaticallyChecksForUpdates() const {
    return preferences_->boolValue(PreferenceKey::updatesEnableAutomaticChecks).value_or(false);
}

bool AboutUpdateSettings::automaticallyDownloadsUpdates() const {
    return preferences_->boolValue(PreferenceKey::updatesAutomaticallyUpdate).value_or(false);
}

void AboutUpdateSettings::setAutomaticallyChecksForUpdates(bool enabled) {
    preferences_->setBool(PreferenceKey::updatesEnableAutomaticChecks, enabled);
}

void AboutUpdateSettings::setAutomaticallyDownloadsUpdates(bool enabled) {
    preferences_->setBool(PreferenceKey::updatesAutomaticallyUpdate, enabled);
}

void AboutUpdateSettings::setInstallUpdatesAutomatically(bool enabled) {
    preferences_->setBool(PreferenceKey::updatesInstallAutomatically, enabled);
    preferences_->setBool(PreferenceKey::updatesInstallAutomaticallyLegacy, enabled);
}

void AboutUpdateSettings::configureUpdatePreferences() {
    // checkForUpdatesAtLaunch does nothing while checks are off, so downloads on by themselves
    // would have no effect; checks are therefore turned on.
    if (automaticallyDownloadsUpdates() && !automaticallyChecksForUpdates()) {
        setAutomaticallyChecksForUpdates(true);
    }
    // An absent flag counts as a first launch. Example: with nothing stored, this writes the flag,
    // checks true and downloads true; the two setters then leave checks true and downloads false.
    if (!preferences_->boolValue(PreferenceKey::updatesHasLaunchedBefore).value_or(false)) {
        preferences_->setBool(PreferenceKey::updatesHasLaunchedBefore, true);
        preferences_->setBool(PreferenceKey::updatesEnableAutomaticChecks, true);
        preferences_->setBool(PreferenceKey::updatesAutomaticallyUpdate, true);
        setAutomaticallyChecksForUpdates(true);
        setAutomaticallyDownloadsUpdates(false);
    }
}

void AboutUpdateSettings::checkForUpdatesAtLaunch() {
    if (!checker_ || !automaticallyChecksForUpdates()) {
        return;
    }
    if (automaticallyDownloadsUpdates()) {
        checker_->checkForUpdatesInBackground();
    } else {
        checker_->checkForUpdates();
    }
}

void AboutUpdateSettings::checkForUpdates() {
    if (checker_) {
        checker_->checkForUpdates();
    }
}

}  // namespace tovalo
