#pragma once

// Applies the interface language to the process: the language override ("AppleLanguages") and
// the translator that looked-up texts follow, the shared AppState, and the
// "languagePreferenceDidChange" announcement on which every overlay rebuilds its texts. It
// re-applies the system language when the system locale changes, unless the user's stored choice
// pins a language. One instance lives for the whole process, built by the composition root; it is
// used on the main thread.

#include <memory>

#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "platform/operating_system_info.h"
#include "platform/translator.h"
#include "prefs/app_language.h"
#include "prefs/app_state.h"
#include "prefs/preference_key.h"

namespace tovalo {

class LocalizationManager : public std::enable_shared_from_this<LocalizationManager> {
  public:
    // The key holding the user's choice; the manager only reads it.
    static constexpr const char* preferenceKey = PreferenceKey::preferredLanguage;

    struct Dependencies {
        std::shared_ptr<PreferencesStore> store;
        std::shared_ptr<NotificationCenter> defaultCenter;
        std::shared_ptr<AppState> appState;
        // Switched to each applied language; `system` resolves through the system's languages.
        std::shared_ptr<Translator> translator;
        std::shared_ptr<const OperatingSystemInfo> system;
    };

    // Registers the system-locale observer on `defaultCenter`, delivered on the main queue of
    // `runtime` and doing nothing once the manager is released.
    static std::shared_ptr<LocalizationManager> create(Dependencies dependencies,
                                                       const DispatchRuntime& runtime);

    LocalizationManager(const LocalizationManager&) = delete;
    LocalizationManager& operator=(const LocalizationManager&) = delete;

    // The language start-up applies: the stored choice when it is one of the three raw values,
    // English otherwise (also when nothing is stored).
    static AppLanguage startupLanguage(const PreferencesStore& store);

    // Applies `startupLanguage` of the store; called once while the application starts.
    void applyStartupLanguage();

    // Makes `language` the effective interface language: writes or removes the override,
    // synchronises the store, switches the translator (so observers of the announcement already
    // look up texts in it), updates AppState and posts "languagePreferenceDidChange" with the
    // AppLanguage value as the object.
    void apply(AppLanguage language);

    // The system locale changed: re-applies `system` unless "en" or "zh-Hans" is stored.
    void handleSystemLocaleChange();

  private:
    explicit LocalizationManager(Dependencies dependencies);

    std::shared_ptr<PreferencesStore> store_;
    std::shared_ptr<NotificationCenter> defaultCenter_;
    std::shared_ptr<AppState> appState_;
    std::shared_ptr<Translator> translator_;
    std::shared_ptr<const OperatingSystemInfo> system_;
    ObserverToken systemLocaleObserver_;
};

}  // namespace tovalo
