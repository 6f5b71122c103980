/*
 * Tests how LocalizationManager turns the stored preferredLanguage into an AppLanguage and applies
 * it. Applying writes or removes the appleLanguages override, updates AppState and the translator,
 * and then posts languagePreferenceDidChange. The fixture wires a store, a shared
 * NotificationCenter, simulated system info and translator, and a ManualDispatchRuntime.
 * Main-queue work on that runtime runs only when runUntilIdle is called. Locale changes posted
 * through SimSystemEvents therefore reach the manager in a later turn, whereas
 * handleSystemLocaleChange and apply, called directly, announce at once.
 */
#include "prefs/localization_manager.h"

#include <gtest/gtest.h>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_operating_system_info.h"
#include "platform/sim/sim_system_events.h"
#include "platform/sim/sim_translator.h"
#include "prefs/notification_name.h"
#include "prefs/preferences.h"

namespace tovalo {
namespace {

using Languages = std::vector<std::string>;

// A language choice, the start-up that applies it and the locale changes that follow, with
// every "languagePreferenceDidChange" recorded.
class LocalizationManagerTest : public ::testing::Test {
  protected:
    // The observer is registered once on the shared center, so it also hears startups after the
    // store has been swapped inside a loop. It records the AppLanguage carried as the notification
    // object, which must not be a string. It also records AppState and the translator as they are
    // at delivery, which lets tests check that both are updated before the announcement.
    void SetUp() override {
        announcementObserver = center->addObserver(
            NotificationName::languagePreferenceDidChange, [this](const Notification& n) {
                ASSERT_EQ(n.objectAs<std::string>(), nullptr) << "object is the enum value";
                const AppLanguage* language = n.objectAs<AppLanguage>();
                ASSERT_NE(language, nullptr);
                announced.push_back(*language);
                // Observers of the announcement already see the applied state and look up
                // texts in the new language.
                stateAtAnnouncement.push_back(appState->preferredLanguage().get());
                translatorAtAnnouncement.push_back(translator->language());
            });
    }

    // Deliveries still queued for the main queue would otherwise outlive the runtime.
    void TearDown() override { runtime->runUntilIdle(); }

    // An absent value leaves the key unset, modelling a store with no choice made.
    void storeChoice(const std::optional<Value>& stored) {
        if (stored) {
            store->set(PreferenceKey::preferredLanguage, *stored);
        }
    }

    // AppState is rebuilt from the current store on each call, so every loop case starts clean.
    // Each applyStartupLanguage call adds exactly one announcement.
    void startUp() {
        appState = AppState::create(*store, *center);
        manager = LocalizationManager::create({.store = store,
                                               .defaultCenter = center,
                                               .appState = appState,
                                               .translator = translator,
                                               .system = system},
                                              *runtime);
        manager->applyStartupLanguage();
    }

    // Returns nullopt when the appleLanguages key is absent, which is how "no override" is
    // checked.
    std::optional<Languages> overrideList() const { return Preferences::appleLanguages(*store); }

    // Declared first, so it is destroyed after every other member.
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(center.get());
    sim::SimSystemEvents events{center};
    std::shared_ptr<AppState> appState;
    std::shared_ptr<sim::SimTranslator> translator = std::make_shared<sim::SimTranslator>();
    std::shared_ptr<sim::SimOperatingSystemInfo> system =
        std::make_shared<sim::SimOperatingSystemInfo>();
    std::shared_ptr<LocalizationManager> manager;
    ObserverToken announcementObserver;
    std::vector<AppLanguage> announced;
    std::vector<AppLanguage> stateAtAnnouncement;
    std::vector<std::string> translatorAtAnnouncement;
};

// Unknown, empty and non-string values ("fr", "", 3) all fall back to English with override
// {"en"}. "system" removes the override.
TEST_F(LocalizationManagerTest, StartUpAppliesTheStoredChoiceElseEnglish) {
    struct Case {
        std::optional<Value> stored;
        AppLanguage expected;
        std::optional<Languages> expectedOverride;
    };
    const std::vector<Case> cases{
        {std::nullopt, AppLanguage::english, Languages{"en"}},
        {Value("en"), AppLanguage::english, Languages{"en"}},
        {Value("zh-Hans"), AppLanguage::chinese, Languages{"zh-Hans"}},
        {Value("system"), AppLanguage::system, std::nullopt},
        {Value("fr"), AppLanguage::english, Languages{"en"}},
        {Value(""), AppLanguage::english, Languages{"en"}},
        {Value(3), AppLanguage::english, Languages{"en"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->debugDescription() : "absent");
        // Only the store is replaced; the center and its observer carry over, so the recorded
        // lists are cleared instead.
        store = std::make_shared<InMemoryPreferencesStore>(center.get());
        // A stale override from an earlier run is replaced or removed.
        store->setStringList(PreferenceKey::appleLanguages, {"de"});
        announced.clear();
        stateAtAnnouncement.clear();
        storeChoice(c.stored);

        startUp();

        // The static reading of the store must match what startUp actually applied.
        EXPECT_EQ(LocalizationManager::startupLanguage(*store), c.expected);
        EXPECT_EQ(appState->preferredLanguage().get(), c.expected);
        EXPECT_EQ(overrideList(), c.expectedOverride);
        EXPECT_EQ(announced, std::vector<AppLanguage>{c.expected});
        EXPECT_EQ(stateAtAnnouncement, std::vector<AppLanguage>{c.expected});
    }
}

// Only a pinned "en" or "zh-Hans" survives a locale change. An absent choice, which started as
// English, and an unknown "fr" both switch to system.
TEST_F(LocalizationManagerTest, LocaleChangeReappliesSystemUnlessALanguageIsPinned) {
    struct Case {
        std::optional<Value> stored;
        bool reapplies;
    };
    const std::vector<Case> cases{
        {std::nullopt, true}, {Value("system"), true},   {Value("fr"), true},
        {Value("en"), false}, {Value("zh-Hans"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->debugDescription() : "absent");
        store = std::make_shared<InMemoryPreferencesStore>(center.get());
        storeChoice(c.stored);
        startUp();
        const AppLanguage atStartUp = appState->preferredLanguage().get();
        announced.clear();

        // Called directly, so any announcement is recorded synchronously, without running the
        // runtime.
        manager->handleSystemLocaleChange();

        if (c.reapplies) {
            EXPECT_EQ(announced, std::vector<AppLanguage>{AppLanguage::system});
            EXPECT_EQ(appState->preferredLanguage().get(), AppLanguage::system);
            EXPECT_EQ(overrideList(), std::nullopt);
        } else {
            EXPECT_TRUE(announced.empty());
            EXPECT_EQ(appState->preferredLanguage().get(), atStartUp);
        }
    }
}

TEST_F(LocalizationManagerTest, NothingStoredStartsEnglishThenFollowsTheSystemOnLocaleChange) {
    startUp();
    ASSERT_EQ(overrideList(), Languages{"en"});

    events.changeCurrentLocale();
    // Only the startup announcement exists until the queued locale change runs.
    EXPECT_EQ(announced.size(), 1u) << "the observer runs in a later main-queue turn";
    runtime->runUntilIdle();

    EXPECT_EQ(announced, (std::vector<AppLanguage>{AppLanguage::english, AppLanguage::system}));
    EXPECT_EQ(appState->preferredLanguage().get(), AppLanguage::system);
    EXPECT_EQ(overrideList(), std::nullopt);
}

TEST_F(LocalizationManagerTest, StoredChineseSurvivesLocaleChangesSilently) {
    storeChoice(Value("zh-Hans"));
    startUp();

    events.changeCurrentLocale();
    runtime->runUntilIdle();

    EXPECT_EQ(announced, std::vector<AppLanguage>{AppLanguage::chinese});
    EXPECT_EQ(appState->preferredLanguage().get(), AppLanguage::chinese);
    EXPECT_EQ(overrideList(), Languages{"zh-Hans"});
}

TEST_F(LocalizationManagerTest, StoredSystemIsAnnouncedAgainOnEveryLocaleChange) {
    storeChoice(Value("system"));
    startUp();

    events.changeCurrentLocale();
    runtime->runUntilIdle();
    events.changeCurrentLocale();
    runtime->runUntilIdle();

    EXPECT_EQ(announced, std::vector<AppLanguage>(3, AppLanguage::system));
}

// The locale change is queued while the manager is alive, and then the manager is released before
// the change runs.
TEST_F(LocalizationManagerTest, ReleasedManagerIgnoresAQueuedLocaleChange) {
    startUp();
    events.changeCurrentLocale();
    std::weak_ptr<LocalizationManager> weak = manager;
    manager.reset();
    EXPECT_TRUE(weak.expired()) << "the locale observer must hold the manager weakly";

    runtime->runUntilIdle();

    // The queued change finds no manager, so the startup state and its {"en"} override are left
    // untouched.
    EXPECT_EQ(announced, std::vector<AppLanguage>{AppLanguage::english});
    EXPECT_EQ(overrideList(), Languages{"en"});
}

// The expected translator languages trace as follows. Startup with {"de_DE", "zh_CN"} gives
// "zh-Hans". The locale change with {"en_GB"} gives "en". Then apply(chinese) gives "zh-Hans" and
// apply(english) gives "en".
TEST_F(LocalizationManagerTest, TextsFollowTheAppliedLanguageBeforeItIsAnnounced) {
    // `system` follows the system's languages as they are when it is applied.
    system->setPreferredLanguages({"de_DE", "zh_CN"});
    storeChoice(Value("system"));
    startUp();
    // Changing the system list alone does nothing until handleSystemLocaleChange re-applies
    // system.
    system->setPreferredLanguages({"en_GB"});
    manager->handleSystemLocaleChange();
    manager->apply(AppLanguage::chinese);
    manager->apply(AppLanguage::english);

    EXPECT_EQ(translatorAtAnnouncement,
              (std::vector<std::string>{"zh-Hans", "en", "zh-Hans", "en"}));
}

}  // namespace
}  // namespace tovalo
