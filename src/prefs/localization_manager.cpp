/*
 * Makes one interface language take effect across the process. apply is the single path, used by
 * start-up and by the locale observer that create registers: it writes or removes the override,
 * synchronises the store, switches the translator, updates AppState and posts the announcement, in
 * that order.
 */
#include "prefs/localization_manager.h"

#include "platform/system_notifications.h"
#include "prefs/notification_name.h"
#include "prefs/preferences.h"

namespace tovalo {

LocalizationManager::LocalizationManager(Dependencies dependencies)
    : store_(std::move(dependencies.store)),
      defaultCenter_(std::move(dependencies.defaultCenter)),
      appState_(std::move(dependencies.appState)),
      translator_(std::move(dependencies.translator)),
      system_(std::move(dependencies.system)) {}

std::shared_ptr<LocalizationManager> LocalizationManager::create(Dependencies dependencies,
                                                                 const DispatchRuntime& runtime) {
    // The constructor is private, so std::make_shared cannot reach it. The manager is owned by a
    // shared_ptr before the observer captures a weak reference to it.
    std::shared_ptr<LocalizationManager> manager(new LocalizationManager(std::move(dependencies)));
    // A weak capture keeps the center's block from holding the manager alive; after release the
    // block finds nothing and returns.
    std::weak_ptr<LocalizationManager> weak = manager;
    manager->systemLocaleObserver_ =
        manager->defaultCenter_->addObserver(SystemNotification::currentLocaleDidChange,
                                             runtime.mainQueue(), [weak](const Notification&) {
                                                 if (auto self = weak.lock()) {
                                                     self->handleSystemLocaleChange();
                                                 }
                                             });
    return manager;
}

AppLanguage LocalizationManager::startupLanguage(const PreferencesStore& store) {
    const auto stored = Preferences::preferredLanguage(store);
    return stored ? parseAppLanguage(*stored).value_or(AppLanguage::english) : AppLanguage::english;
}

void LocalizationManager::applyStartupLanguage() {
    apply(startupLanguage(*store_));
}

void LocalizationManager::apply(AppLanguage language) {
    if (auto languages = languageOverride(language)) {
        store_->setStringList(PreferenceKey::appleLanguages, *languages);
    } else {
        store_->remove(PreferenceKey::appleLanguages);
    }
    // A refused write stays in memory and is retried by the store's next write; the language
    // still applies to this run.
    store_->synchronize();
    // Only the system choice depends on the system's languages.
    translator_->setLanguage(interfaceLocale(language, language == AppLanguage::system
                                                           ? system_->preferredLanguages()
                                                           : std::vector<std::string>{}));
    // The translator and AppState are both set before the post, so observers that rebuild texts on
    // the announcement already read the new language.
    appState_->preferredLanguage().set(language);
    defaultCenter_->post(NotificationName::languagePreferenceDidChange, language);
}

void LocalizationManager::handleSystemLocaleChange() {
    const auto stored = Preferences::preferredLanguage(*store_);
    // An absent key or an unparsable string gives nullopt here and falls through to applying
    // system, although start-up reads the same cases as English.
    const auto pinned = stored ? parseAppLanguage(*stored) : std::nullopt;
    if (pinned == AppLanguage::english || pinned == AppLanguage::chinese) {
        return;
    }
    apply(AppLanguage::system);
}

}  // namespace tovalo
