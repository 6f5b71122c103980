/*
 * Tests the general settings screen and its excluded-app tag layout. Every fixture test builds its
 * view through testing::SettingsWorld, which holds the store, analytics and error clients,
 * installed-app catalogue, simulated desktop, translator, permissions, launch-at-login helper and
 * manual runtime. A test changes the world or calls a view action, then compares the published
 * state, stored preferences, counts from world.countPosts or the analytics events. One rule
 * recurs: choosing what is already shown publishes, stores and sends nothing. Permission flags are
 * read only when the view is shown or the app becomes active. Observers must not keep the view
 * alive once its owner drops it.
 */
#include "screens/general_settings_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/debug_log.h"
#include "platform/system_notifications.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"
#include "screens/excluded_app_tag_layout.h"
#include "settings_world.h"
#include "telemetry/analytics_event.h"

namespace tovalo {
namespace {

using sim::TrackedEvent;
using Events = std::vector<TrackedEvent>;

// The world is declared before the view so it exists when world.makeView() runs in the member
// initializer.
class GeneralSettingsViewTest : public ::testing::Test {
  protected:
    GeneralSettingsState state() const { return view->state().get(); }
    // A missing list reads as empty, so a store never written and one written empty look the same
    // to the tests.
    std::vector<std::string> storedExcluded() const {
        return world.store->stringList(PreferenceKey::snapshotExcludedAppBundleIDs)
            .value_or(std::vector<std::string>{});
    }
    // The tag names row by row.
    std::vector<std::vector<std::string>> tagNames() const {
        // One inner vector per layout row, names in the order the state lists them, so sorting and
        // wrapping are checked together.
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : state().tagRows) {
            auto& names = rows.emplace_back();
            for (const auto& tag : row) {
                names.push_back(tag.app.name);
            }
        }
        return rows;
    }

    testing::SettingsWorld world;
    std::shared_ptr<GeneralSettingsView> view = world.makeView();
};

TEST_F(GeneralSettingsViewTest, AFreshPreferenceStoreShowsEveryDefault) {
    view->shown();
    const auto s = state();
    EXPECT_EQ(s.selectedTab, SettingsTab::general);
    EXPECT_EQ(s.theme, AppTheme::system);
    EXPECT_FALSE(s.launchAtLogin);
    EXPECT_TRUE(s.showInTray);
    EXPECT_EQ(s.activationMode, OverlayActivationMode::hover);
    EXPECT_EQ(s.buttonPosition, OverlayButtonPosition::topTrailing);
    EXPECT_DOUBLE_EQ(s.opacity, 1.0);
    EXPECT_EQ(s.opacityText, "100%");
    EXPECT_EQ(s.language, AppLanguage::system);
    EXPECT_TRUE(s.tagRows.empty());
    EXPECT_TRUE(world.analyticsClient.events().empty());
}

// The subscription counts publishes; selecting the tab already chosen publishes nothing, a
// different one publishes once, and tab switches never send analytics.
TEST_F(GeneralSettingsViewTest, SwitchingInnerTabsSendsNothing) {
    int published = 0;
    // Kept in a local for the whole test so every publish below is counted.
    auto subscription = view->state().subscribe([&](const GeneralSettingsState&) { ++published; });
    view->selectTab(SettingsTab::general);  // the selected one: nothing
    EXPECT_EQ(published, 0);
    view->selectTab(SettingsTab::shortcuts);
    EXPECT_EQ(state().selectedTab, SettingsTab::shortcuts);
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(world.analyticsClient.events().empty());
}

TEST_F(GeneralSettingsViewTest, OpacityLabelAndEventFollowTheSliderWithinItsBounds) {
    struct Case {
        double movedTo;
        double stored;
        const char* label;
    };
    const std::vector<Case> cases = {
        {0.2, 0.2, "20%"},    // the minimum
        {0.05, 0.2, "20%"},   // below it: held at the minimum
        {0.55, 0.55, "55%"},  // between two ticks
        {1.0, 1.0, "100%"},   // the maximum
        {3.0, 1.0, "100%"},
    };
    for (const auto& c : cases) {
        view->opacitySliderMoved(0.5);  // somewhere else first, so each case is a change
        // Counted after the move to 0.5, so exactly one new event must come from the case's move.
        const auto before = world.analyticsClient.events().size();
        view->opacitySliderMoved(c.movedTo);
        EXPECT_DOUBLE_EQ(*world.store->doubleValue(PreferenceKey::overlayOpacity), c.stored)
            << c.movedTo;
        EXPECT_EQ(state().opacityText, c.label) << c.movedTo;
        const auto events = world.analyticsClient.events();
        ASSERT_EQ(events.size(), before + 1) << c.movedTo;
        EXPECT_EQ(events.back(), (TrackedEvent{AnalyticsEvent::settingsOverlayOpacityAdjusted,
                                               {{"value", c.stored}}}));
    }
    // The same value again is no change.
    const auto before = world.analyticsClient.events().size();
    // The last case left 1.0 stored, so this move matches it and sends nothing.
    view->opacitySliderMoved(1.0);
    EXPECT_EQ(world.analyticsClient.events().size(), before);
}

// An unreadable stored mode shows as hover; choosing hover, choosing click twice and choosing the
// default position yield only two events, and the store holds the new values as the words "click"
// and "bottomLeading".
TEST_F(GeneralSettingsViewTest, AnUnrecognisedModeShowsHoverAndOnlyRealChangesAreSent) {
    world.store->setString(PreferenceKey::overlayActivationMode, "sideways");
    view->shown();
    EXPECT_EQ(state().activationMode, OverlayActivationMode::hover);

    view->selectActivationMode(OverlayActivationMode::hover);  // what is shown: nothing
    EXPECT_TRUE(world.analyticsClient.events().empty());

    view->selectActivationMode(OverlayActivationMode::click);
    view->selectActivationMode(OverlayActivationMode::click);
    view->selectButtonPosition(OverlayButtonPosition::topTrailing);  // the default: nothing
    view->selectButtonPosition(OverlayButtonPosition::bottomLeading);
    EXPECT_EQ(
        world.analyticsClient.events(),
        (Events{{AnalyticsEvent::settingsActivationModeChanged, {{"mode", "click"}}},
                {AnalyticsEvent::settingsButtonPositionChanged, {{"position", "bottomLeading"}}}}));
    EXPECT_EQ(world.store->stringValue(PreferenceKey::overlayActivationMode), "click");
    EXPECT_EQ(world.store->stringValue(PreferenceKey::overlayButtonPosition), "bottomLeading");
    EXPECT_EQ(state().activationMode, OverlayActivationMode::click);
    EXPECT_EQ(state().buttonPosition, OverlayButtonPosition::bottomLeading);
}

// Three ids added out of order are stored sorted, and every write posts excludedAppsDidChange
// once, three in all; the first event's name comes from the catalogue entry installed here.
TEST_F(GeneralSettingsViewTest, TheExcludedListIsStoredSortedAndAnnouncedAtEveryWrite) {
    world.installed->install({"org.example.Zed", "Zed", "/apps/zed.desktop"});
    // A live counter read through *, so later reads see posts made after this line.
    const auto announced = world.countPosts(NotificationName::excludedAppsDidChange);
    for (const char* id : {"org.example.Zed", "com.b.Two", "com.a.One"}) {
        view->setExcluded(id, true);
    }
    EXPECT_EQ(storedExcluded(),
              (std::vector<std::string>{"com.a.One", "com.b.Two", "org.example.Zed"}));
    EXPECT_EQ(*announced, 3);
    EXPECT_EQ(world.analyticsClient.events().front(),
              (TrackedEvent{AnalyticsEvent::settingsExcludedAppAdded,
                            {{"bundle_id", "org.example.Zed"}, {"app_name", "Zed"}}}));

    // Excluding one already excluded: no event, but the list is written and announced again.
    const auto eventsBefore = world.analyticsClient.events().size();
    // Rewritten unsorted with com.b.Two already present, so the next call tests the
    // repeated-exclusion path on an unsorted list.
    world.store->setStringList(PreferenceKey::snapshotExcludedAppBundleIDs,
                               {"org.example.Zed", "com.a.One", "com.b.Two"});
    // No event, since it was already excluded, but the list is written sorted and announced a
    // fourth time.
    view->setExcluded("com.b.Two", true);
    EXPECT_EQ(world.analyticsClient.events().size(), eventsBefore);
    EXPECT_EQ(*announced, 4);
    EXPECT_EQ(storedExcluded(),
              (std::vector<std::string>{"com.a.One", "com.b.Two", "org.example.Zed"}));
}

// Names resolve as: catalogue entry "editor", running window "Terminal", and the bare id for the
// ghost; sorted ignoring case they read editor, org.gone.Ghost, Terminal, and only the ghost lacks
// an icon.
TEST_F(GeneralSettingsViewTest, TagsOfAppsNoLongerInstalledAreNamedByTheirRunningInstanceOrId) {
    world.installed->install({"org.example.editor", "editor", "/apps/editor.desktop"});
    // Running, not installed: its window's name; installed under a different name: the running
    // one wins; neither: the identifier.
    world.desktop->launchApp("org.example.Term", "Terminal");
    world.store->setStringList(PreferenceKey::snapshotExcludedAppBundleIDs,
                               {"org.example.Term", "org.example.editor", "org.gone.Ghost"});
    view->shown();
    EXPECT_EQ(tagNames(),
              (std::vector<std::vector<std::string>>{{"editor", "org.gone.Ghost", "Terminal"}}));
    const auto shown = state();
    ASSERT_EQ(shown.tagRows.size(), 1u);
    const auto& tags = shown.tagRows.front();
    EXPECT_NE(tags[0].app.icon, nullptr) << "the installed entry's icon";
    EXPECT_EQ(tags[1].app.icon, nullptr) << "nothing to take an icon from";
    EXPECT_NE(tags[2].app.icon, nullptr) << "the running application's icon";

    // Removal sends the name that was shown, "Terminal", and leaves the other two ids stored in
    // order.
    view->removeTagTapped("org.example.Term");
    EXPECT_EQ(world.analyticsClient.events(),
              (Events{{AnalyticsEvent::settingsExcludedAppRemoved,
                       {{"bundle_id", "org.example.Term"}, {"app_name", "Terminal"}}}}));
    EXPECT_EQ(storedExcluded(), (std::vector<std::string>{"org.example.editor", "org.gone.Ghost"}));
}

// From the first full row, 197 + 6 + 197 = 400 fits exactly and 401 wraps; a tag wider than the
// row takes a row alone. Last case: 150+6+150 = 306, adding 150 passes 400, so row two starts;
// 150+6+90 = 246, adding 300 passes 400.
TEST(ExcludedAppTagLayoutTest, TagsWrapWhenTheyNoLongerFitTheRow) {
    struct Case {
        const char* what;
        std::vector<double> widths;
        std::vector<std::vector<std::size_t>> rows;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"exactly full: 197 + 6 + 197", {197, 197}, {{0, 1}}},
        {"one point over", {197, 198}, {{0}, {1}}},
        {"a tag wider than the row still takes one", {500, 50, 50}, {{0}, {1, 2}}},
        {"later tags start new rows", {150, 150, 150, 90, 300}, {{0, 1}, {2, 3}, {4}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExcludedAppTagLayout::rows(c.widths), c.rows) << c.what;
    }
    // 11-point names measured by the simulated metrics (5.5 a character) plus 38.
    sim::SimTextMetrics metrics;
    // "Editor" is 6 characters: 6 × 5.5 = 33, plus 38 gives 71.
    EXPECT_DOUBLE_EQ(ExcludedAppTagLayout::tagWidth("Editor", metrics), 6 * 5.5 + 38);
}

// Short tags measure 65.5, 60 and 65.5, so 65.5+6+60+6+65.5 = 203 shares a row, while the 258-wide
// name cannot join them (467) and wraps; case-insensitive order puts Alpha before beta.
TEST_F(GeneralSettingsViewTest, TagsSortByNameIgnoringCaseAndWrapAtTheRowWidth) {
    // 40 characters: 220 + 38 = 258 wide, so two never share a row; short ones do.
    const std::string longName(40, 'x');
    world.installed->install({"a.long", longName, "/apps/long.desktop"});
    world.installed->install({"a.b", "beta", "/apps/b.desktop"});
    world.installed->install({"a.c", "Alpha", "/apps/c.desktop"});
    world.installed->install({"a.d", "gamma", "/apps/d.desktop"});
    for (const char* id : {"a.long", "a.b", "a.c", "a.d"}) {
        view->setExcluded(id, true);
    }
    EXPECT_EQ(tagNames(),
              (std::vector<std::vector<std::string>>{{"Alpha", "beta", "gamma"}, {longName}}));
}

// Manage rescans the catalogue, opens the chooser and sends the current count (1, from the preset
// x.y); a non-application path and a cancel both close it storing nothing, and the Editor desktop
// file adds its id sorted ahead of x.y.
TEST_F(GeneralSettingsViewTest, ManageOpensTheChooserAndOnlyApplicationsAreExcluded) {
    world.installed->install({"org.example.Editor", "Editor", "/apps/org.example.Editor.desktop"});
    world.store->setStringList(PreferenceKey::snapshotExcludedAppBundleIDs, {"x.y"});
    view->shown();
    const int scansBefore = world.installed->scanCount();
    view->manageTapped();
    EXPECT_TRUE(state().isChoosingApplication);
    EXPECT_GT(world.installed->scanCount(), scansBefore);
    EXPECT_EQ(
        world.analyticsClient.events(),
        (Events{{AnalyticsEvent::settingsManageExcludedAppsTapped, {{"excluded_count", 1}}}}));

    view->applicationChosen(std::string("/home/me/notes.txt"));  // not an application
    EXPECT_FALSE(state().isChoosingApplication);
    EXPECT_EQ(storedExcluded(), (std::vector<std::string>{"x.y"}));

    view->manageTapped();
    view->applicationChosen(std::nullopt);  // cancelled
    EXPECT_EQ(storedExcluded(), (std::vector<std::string>{"x.y"}));

    view->manageTapped();
    view->applicationChosen(std::string("/apps/org.example.Editor.desktop"));
    EXPECT_EQ(storedExcluded(), (std::vector<std::string>{"org.example.Editor", "x.y"}));
    EXPECT_EQ(world.analyticsClient.events().back(),
              (TrackedEvent{AnalyticsEvent::settingsExcludedAppAdded,
                            {{"bundle_id", "org.example.Editor"}, {"app_name", "Editor"}}}));
}

// The first enable succeeds with no report. Then, for each case, an injected failure still leaves
// the stored value and the switch at the requested choice, files one error report, and writes a
// debug line.
TEST_F(GeneralSettingsViewTest, ALoginRegistrationThatFailsIsReportedAndTheSwitchKeepsTheChoice) {
    std::vector<DebugLogLine> lines;
    // Collects each debug line written while the sink is in scope, for the log message check
    // below.
    ScopedDebugLogSink sink{[&lines](const DebugLogLine& line) { lines.push_back(line); }};
    view->setLaunchAtLogin(true);
    EXPECT_TRUE(world.launchAtLogin->isRegistered());
    EXPECT_TRUE(world.errorClient.reports().empty());

    struct Case {
        bool enabled;
        const char* operation;
    };
    for (const Case& c : {Case{false, "LaunchAtLogin.unregisterAtLogin"},
                          Case{true, "LaunchAtLogin.registerAtLogin"}}) {
        // Set anew each pass so both the unregister and the register run into a failure.
        world.launchAtLogin->setFailure(Error{kLaunchAtLoginErrorDomain, 13, "read-only folder"});
        const auto reportsBefore = world.errorClient.reports().size();
        view->setLaunchAtLogin(c.enabled);
        EXPECT_EQ(world.store->boolValue(PreferenceKey::launchAtLogin), c.enabled);
        EXPECT_EQ(state().launchAtLogin, c.enabled);
        const auto reports = world.errorClient.reports();
        ASSERT_EQ(reports.size(), reportsBefore + 1);
        EXPECT_EQ(reports.back().error->description, "read-only folder");
        // The report's scope names the operation that failed and the source file.
        const auto& extras = reports.back().scope.extras();
        EXPECT_EQ(extras.at("operation"), Value(c.operation));
        EXPECT_EQ(extras.at("source_file"), Value("general_settings_view"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().message, "Failed to set launch at login:");
    }
    // The unregister failed, so the registration made by the first enable remains; all three
    // toggles, including both failed ones, sent an event.
    EXPECT_TRUE(world.launchAtLogin->isRegistered()) << "the failed unregister left it in place";
    EXPECT_EQ(world.eventNames(),
              (std::vector<std::string>(3, AnalyticsEvent::settingsLaunchAtLoginToggled)));
}

// The tray switch posts toggleStatusBarIcon with the show flag in userInfo, and a theme posts
// appThemeDidChange; choosing the current theme again posts and sends nothing.
TEST_F(GeneralSettingsViewTest, TrayAndThemeChangesAreAnnouncedForTheirListeners) {
    std::vector<Value> shows;
    // The token is kept in the world so the observer stays registered for the whole test.
    world.tokens.push_back(world.desktop->defaultCenter()->addObserver(
        NotificationName::toggleStatusBarIcon, [&shows](const Notification& n) {
            shows.push_back(n.userInfo.at(NotificationName::showUserInfoKey));
        }));
    const auto themes = world.countPosts(NotificationName::appThemeDidChange);

    view->setShowInTray(false);
    view->selectTheme(AppTheme::dark);
    view->selectTheme(AppTheme::dark);  // already chosen
    EXPECT_EQ(shows, (std::vector<Value>{Value(false)}));
    EXPECT_EQ(*themes, 1);
    EXPECT_FALSE(state().showInTray);
    EXPECT_EQ(state().theme, AppTheme::dark);
    EXPECT_EQ(world.analyticsClient.events(),
              (Events{{AnalyticsEvent::settingsMenuBarIconToggled, {{"enabled", false}}},
                      {AnalyticsEvent::settingsAppearanceChanged, {{"theme", "dark"}}}}));
}

// Choosing Chinese stores "zh-Hans", switches the translator and app state, posts once and renews
// both the tab title and the tag name from the catalogue's localized name; choosing it again posts
// nothing, and English restores both.
TEST_F(GeneralSettingsViewTest, ChoosingALanguageStoresItAndSwitchesTheInterfaceLive) {
    world.translator->addTranslation("zh-Hans", "GeneralSettingsView", "General", "通用");
    world.installed->install({"org.example.Editor", "Editor", "/apps/editor.desktop"},
                             {{"zh-Hans", "编辑器"}});
    world.store->setStringList(PreferenceKey::snapshotExcludedAppBundleIDs, {"org.example.Editor"});
    view->shown();
    const auto announced = world.countPosts(NotificationName::languagePreferenceDidChange);

    view->selectLanguage(AppLanguage::chinese);
    EXPECT_EQ(world.store->stringValue(PreferenceKey::preferredLanguage), "zh-Hans");
    EXPECT_EQ(world.translator->language(), "zh-Hans");
    EXPECT_EQ(world.appState->preferredLanguage().get(), AppLanguage::chinese);
    EXPECT_EQ(*announced, 1);
    EXPECT_EQ(view->texts().generalTab, "通用");
    EXPECT_EQ(state().language, AppLanguage::chinese);
    EXPECT_EQ(tagNames(), (std::vector<std::vector<std::string>>{{"编辑器"}}));

    view->selectLanguage(AppLanguage::chinese);  // the stored one: nothing
    EXPECT_EQ(*announced, 1);

    view->selectLanguage(AppLanguage::english);
    EXPECT_EQ(view->texts().generalTab, "General");
    EXPECT_EQ(tagNames(), (std::vector<std::vector<std::string>>{{"Editor"}}));
}

// The flags stay false until the first check. Showing the view reads them, but after that a
// granted change is picked up neither by elapsed time nor by a timer, only by the app becoming
// active.
TEST_F(GeneralSettingsViewTest, PermissionsAreReadWhenShownAndWhenTheAppBecomesActive) {
    world.permissions->setAccessibilityGranted(false);
    EXPECT_FALSE(state().hasScreenRecordingPermission) << "false until checked";
    view->shown();
    EXPECT_TRUE(state().hasScreenRecordingPermission);
    EXPECT_FALSE(state().hasAccessibilityPermission);

    world.permissions->setAccessibilityGranted(true);
    world.runtime->advanceBy(seconds(60));
    EXPECT_FALSE(state().hasAccessibilityPermission) << "no timer reads it";
    world.desktop->defaultCenter()->post(SystemNotification::applicationDidBecomeActive);
    // Runs the work queued by the post before the flag is checked.
    world.runtime->runUntilIdle();
    EXPECT_TRUE(state().hasAccessibilityPermission);
}

// Only the weak pointer remains, so it must be expired; the activation post, queued work and a
// language change then run against a view that is gone and must not reach it.
TEST_F(GeneralSettingsViewTest, TheViewDoesNothingAfterItIsGone) {
    std::weak_ptr<GeneralSettingsView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired()) << "observers must not keep it alive";
    world.desktop->defaultCenter()->post(SystemNotification::applicationDidBecomeActive);
    world.runtime->runUntilIdle();
    world.localization->apply(AppLanguage::chinese);
}

}  // namespace
}  // namespace tovalo
