/*
 * Tests the About screen in two layers: the update settings alone, and the view built on them.
 * Each UpdateWorld hands one preference store and one recording checker to an AboutUpdateSettings.
 * Its launch() then runs the two startup steps, so tests can preset store keys first and read the
 * recorded check kinds afterwards. The AboutViewTest fixture wires an AboutView to simulated
 * bundle info, translator, URL opener and notification center, plus an analytics tracker over a
 * simulated client. Tests then drive view actions and compare its published state, the client's
 * events, the opened URLs or the stored values.
 */
#include "screens/about_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_bundle_info.h"
#include "platform/sim/sim_translator.h"
#include "platform/sim/sim_url_opener.h"
#include "prefs/app_language.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"
#include "telemetry/analytics_event.h"

namespace tovalo {
namespace {

using sim::TrackedEvent;
using Events = std::vector<TrackedEvent>;

// Records each call as a word in call order, "interactive" for checkForUpdates and "background"
// for the background variant, so a whole launch can be checked with one vector comparison.
class RecordingUpdateChecker final : public UpdateChecker {
  public:
    void checkForUpdates() override { checks.emplace_back("interactive"); }
    void checkForUpdatesInBackground() override { checks.emplace_back("background"); }
    // Empty means no check of either kind was asked for.
    std::vector<std::string> checks;
};

// Each instance is a fresh, empty store with its own checker, and the settings share both, so
// writes made through the store before launch() are what the settings read.
struct UpdateWorld {
    std::shared_ptr<InMemoryPreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<RecordingUpdateChecker> checker = std::make_shared<RecordingUpdateChecker>();
    std::shared_ptr<AboutUpdateSettings> settings =
        std::make_shared<AboutUpdateSettings>(store, checker);

    // configureUpdatePreferences runs before checkForUpdatesAtLaunch; the first test's three
    // results (flag stored, checks on, downloads off, one interactive check) come from this pair
    // run on an empty store.
    void launch() {
        settings->configureUpdatePreferences();
        settings->checkForUpdatesAtLaunch();
    }
};

// An empty store counts as the first launch: the flag is written, checks default on and downloads
// off, and that mix yields exactly one interactive check.
TEST(AboutUpdateSettingsTest, TheFirstLaunchTurnsChecksOnAndDownloadsOffAndChecksInteractively) {
    UpdateWorld world;
    world.launch();
    EXPECT_EQ(world.store->boolValue(PreferenceKey::updatesHasLaunchedBefore), true);
    EXPECT_TRUE(world.settings->automaticallyChecksForUpdates());
    EXPECT_FALSE(world.settings->automaticallyDownloadsUpdates());
    EXPECT_EQ(world.checker->checks, (std::vector<std::string>{"interactive"}));
}

// The has-launched flag is set before the setters so launch() does not treat the store as new, and
// each row's stored pair reaches the launch check as written.
TEST(AboutUpdateSettingsTest, TheLaunchCheckFollowsTheStoredSettings) {
    struct Case {
        const char* what;
        std::optional<bool> checks;
        std::optional<bool> downloads;
        // The exact sequence the checker must record during launch(); an empty vector means no
        // check ran.
        std::vector<std::string> launchChecks;
        bool checksAfter;
    };
    // Row one traced: checks false then downloads true, and after launch checks read true and the
    // single check is "background"; only "checks only" gives an interactive one, and "both off"
    // gives none and keeps checks off.
    const std::vector<Case> cases = {
        {"downloads without checks: checks come on, silently", false, true, {"background"}, true},
        {"both on", true, true, {"background"}, true},
        {"checks only", true, false, {"interactive"}, true},
        {"both off", false, false, {}, false},
    };
    for (const auto& c : cases) {
        UpdateWorld world;
        world.store->setBool(PreferenceKey::updatesHasLaunchedBefore, true);
        // Checks are set before downloads in every row; the view test below shows that turning
        // downloads on turns checks back on, so checksAfter reflects both setters plus launch().
        world.settings->setAutomaticallyChecksForUpdates(*c.checks);
        world.settings->setAutomaticallyDownloadsUpdates(*c.downloads);
        world.launch();
        EXPECT_EQ(world.checker->checks, c.launchChecks) << c.what;
        EXPECT_EQ(world.settings->automaticallyChecksForUpdates(), c.checksAfter) << c.what;
    }
}

// A null checker stands for no update feed: configure, the launch check and a manual check all run
// with nothing to call, hasUpdateFeed reports false, and the first-launch default of checks on is
// still written.
TEST(AboutUpdateSettingsTest, WithoutAFeedNothingIsChecked) {
    auto store = std::make_shared<InMemoryPreferencesStore>();
    AboutUpdateSettings settings(store, nullptr);
    settings.configureUpdatePreferences();
    settings.checkForUpdatesAtLaunch();
    settings.checkForUpdates();
    EXPECT_FALSE(settings.hasUpdateFeed());
    EXPECT_TRUE(settings.automaticallyChecksForUpdates()) << "the defaults are still kept";
}

// The constructor configures the tracker before any test acts, and the view is the last member so
// the members makeView reads (bundle, translator, tracker, opener, center, updates) are already
// built, as C++ initialises members in declaration order.
class AboutViewTest : public ::testing::Test {
  protected:
    AboutViewTest() { tracker->configure(); }

    // The maker links carry a home page and an empty mail address, which is why the footer test
    // finds no contact link.
    std::unique_ptr<AboutView> makeView(std::shared_ptr<AboutUpdateSettings> settings) {
        return std::make_unique<AboutView>(
            AboutView::Dependencies{.bundleInfo = bundle,
                                    .updates = std::move(settings),
                                    .translator = translator,
                                    .analytics = tracker,
                                    .urlOpener = opener,
                                    .makerLinks = {"https://tovalo.example", ""},
                                    .defaultCenter = center});
    }
    // Returns a copy of the current published state, so each call sees the effect of everything
    // done before it.
    AboutViewState state() const { return view->state().get(); }

    UpdateWorld updates;
    const std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    const std::shared_ptr<sim::SimBundleInfo> bundle = std::make_shared<sim::SimBundleInfo>();
    const std::shared_ptr<sim::SimTranslator> translator = std::make_shared<sim::SimTranslator>();
    const std::shared_ptr<sim::SimUrlOpener> opener = std::make_shared<sim::SimUrlOpener>();
    // Declared before the tracker, which is built from it, so the client exists when the tracker's
    // initializer runs.
    sim::SimAnalyticsClient client{"$device:1"};
    const std::shared_ptr<AnalyticsTracker> tracker =
        std::make_shared<AnalyticsTracker>(client, "0123456789abcdef0123456789abcdef");
    std::unique_ptr<AboutView> view = makeView(updates.settings);
};

// The simulated bundle starts at version 1.0.0, build 1; removing the short version and making the
// build an integer leaves both unreadable, and the rebuilt view shows "?" for each, including
// inside "Version ?".
TEST_F(AboutViewTest, VersionAndBuildComeFromTheBuildAndAMissingOneShowsAQuestionMark) {
    EXPECT_EQ(state().versionText, "Version 1.0.0");
    EXPECT_EQ(state().build, "1");
    EXPECT_EQ(state().subtitle, "Always keep any window on top");

    // The view is rebuilt below so it is made from the changed bundle.
    bundle->removeInfoValue(BundleInfoKey::shortVersion);
    bundle->setInfoValue(BundleInfoKey::version, Value(7));  // not a string
    view = makeView(updates.settings);
    EXPECT_EQ(state().version, "?");
    EXPECT_EQ(state().versionText, "Version ?");
    EXPECT_EQ(state().build, "?");
}

// Trace: launch on an empty store makes one interactive check; opening the menu sends one event;
// the toggles send four; Check Now closes the menu, sends one and makes the second interactive
// check; reopening sends one and closing sends none, seven events in all.
TEST_F(AboutViewTest, TheUpdateMenuMirrorsTheSettingsAndSendsItsEvents) {
    updates.launch();
    view->updatesButtonTapped();
    EXPECT_TRUE(state().showingUpdateMenu);
    EXPECT_TRUE(state().autoCheckUpdates);

    view->setAutoInstallUpdates(true);
    EXPECT_TRUE(state().autoInstallUpdates);
    // Turning automatic installs on writes both the current key and the legacy key to true.
    EXPECT_EQ(updates.store->boolValue(PreferenceKey::updatesInstallAutomatically), true);
    EXPECT_EQ(updates.store->boolValue(PreferenceKey::updatesInstallAutomaticallyLegacy), true);

    view->setAutoCheckUpdates(false);
    view->setAutoInstallUpdates(false);  // turning downloads off leaves checks as they are
    EXPECT_FALSE(state().autoCheckUpdates);
    view->setAutoInstallUpdates(true);  // turning them on brings checks back
    EXPECT_TRUE(state().autoCheckUpdates);

    view->checkNowTapped();
    EXPECT_FALSE(state().showingUpdateMenu);
    view->updatesButtonTapped();
    view->updatesButtonTapped();  // closing sends nothing
    EXPECT_EQ(client.events(),
              (Events{{AnalyticsEvent::aboutUpdateMenuOpened, {}},
                      {AnalyticsEvent::aboutAutoInstallToggled, {{"enabled", true}}},
                      {AnalyticsEvent::aboutAutoCheckToggled, {{"enabled", false}}},
                      {AnalyticsEvent::aboutAutoInstallToggled, {{"enabled", false}}},
                      {AnalyticsEvent::aboutAutoInstallToggled, {{"enabled", true}}},
                      {AnalyticsEvent::aboutCheckForUpdatesTapped, {}},
                      {AnalyticsEvent::aboutUpdateMenuOpened, {}}}));
    // The first entry comes from the first-launch check in launch(), the second from
    // checkNowTapped.
    EXPECT_EQ(updates.checker->checks, (std::vector<std::string>{"interactive", "interactive"}));
}

// The translator switches language before the notification is posted, and the texts are renewed on
// that notification, so the new version label and button title appear while the open menu stays
// open.
TEST_F(AboutViewTest, ALanguageChangeRenewsTheTextsAndKeepsTheOpenMenu) {
    translator->addTranslation("zh-Hans", "AboutView", "Version %1", "版本 %1");
    translator->addTranslation("zh-Hans", "AboutView", "Check Now", "立即检查");
    view->updatesButtonTapped();
    translator->setLanguage("zh-Hans");
    center->post(NotificationName::languagePreferenceDidChange, AppLanguage::chinese);
    EXPECT_EQ(state().versionText, "版本 1.0.0");
    EXPECT_EQ(view->texts().checkNow, "立即检查");
    EXPECT_TRUE(state().showingUpdateMenu);
}

// Settings built with no checker make the view drop the update menu for a non-empty note; the
// updates button then neither opens a menu nor sends any event.
TEST_F(AboutViewTest, WithoutAFeedUpdatesComeFromThePackageManager) {
    view = makeView(std::make_shared<AboutUpdateSettings>(updates.store, nullptr));
    EXPECT_FALSE(state().hasUpdateMenu);
    EXPECT_FALSE(state().updatesNote.empty());
    view->updatesButtonTapped();
    EXPECT_FALSE(state().showingUpdateMenu);
    EXPECT_TRUE(client.events().empty());
}

// With only a home page, the footer holds home, privacy and terms in that order; terms is the home
// page plus "/terms", and a tap both opens it and sends link_id and destination.
TEST_F(AboutViewTest, FooterLinksWithoutAMailAddressLeaveOutContact) {
    std::vector<std::string> ids;
    for (const auto& link : state().links) {
        ids.push_back(link.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"home", "privacy", "terms"}));
    view->footerLinkTapped("terms");
    EXPECT_EQ(opener->opened(), (std::vector<std::string>{"https://tovalo.example/terms"}));
    EXPECT_EQ(client.events(),
              (Events{{AnalyticsEvent::aboutFooterLinkTapped,
                       {{"link_id", "terms"}, {"destination", "https://tovalo.example/terms"}}}}));
}

}  // namespace
}  // namespace tovalo
