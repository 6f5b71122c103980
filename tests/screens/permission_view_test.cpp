/*
 * Tests the permissions screen built by PermissionView::create on a manager over simulated
 * permissions and a manual runtime. Items are indexed 0 for screen recording and 1 for
 * accessibility, and the grant flags are read only when the view is shown, when the app becomes
 * active (after the runtime runs), or when an item's button is tapped. A check that finds
 * everything granted after something was missing posts requestSnapshotRefresh once. Footer links
 * are built from maker links by footerLinks, tested separately with an EnglishTranslator.
 */
#include "screens/permission_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_permissions.h"
#include "platform/sim/sim_translator.h"
#include "platform/sim/sim_url_opener.h"
#include "platform/system_notifications.h"
#include "prefs/app_language.h"
#include "prefs/notification_name.h"
#include "telemetry/analytics_event.h"

namespace tovalo {
namespace {

using sim::TrackedEvent;
using Events = std::vector<TrackedEvent>;

class PermissionViewTest : public ::testing::Test {
  protected:
    // Configures the tracker before any test so every event sent reaches the simulated client.
    PermissionViewTest() { tracker->configure(); }

    // The runtime is passed to create alongside the dependencies; activation handling runs on it,
    // so tests call runUntilIdle after posting.
    std::shared_ptr<PermissionView> makeView(MakerLinks links) {
        return PermissionView::create({.permissionManager = manager,
                                       .translator = translator,
                                       .defaultCenter = center,
                                       .analytics = tracker,
                                       .urlOpener = opener,
                                       .makerLinks = std::move(links)},
                                      *runtime);
    }
    PermissionViewState state() const { return view->state().get(); }
    PermissionItem item(std::size_t index) const { return state().items.at(index); }

    const std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    const std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    const std::shared_ptr<sim::SimPermissions> permissions =
        std::make_shared<sim::SimPermissions>();
    const std::shared_ptr<PermissionManager> manager =
        std::make_shared<PermissionManager>(permissions);
    const std::shared_ptr<sim::SimTranslator> translator = std::make_shared<sim::SimTranslator>();
    const std::shared_ptr<sim::SimUrlOpener> opener = std::make_shared<sim::SimUrlOpener>();
    sim::SimAnalyticsClient client{"$device:1"};
    const std::shared_ptr<AnalyticsTracker> tracker =
        std::make_shared<AnalyticsTracker>(client, "0123456789abcdef0123456789abcdef");
    // Built last, after all the members makeView reads; the home page ends in a slash and a mail
    // address is given, which yields four footer links.
    std::shared_ptr<PermissionView> view =
        makeView({"https://tovalo.example/", "help@tovalo.example"});
};

// The manager reports both false before any check, and the simulated permissions start granted, so
// showing the view turns both items true.
TEST_F(PermissionViewTest, BothFlagsStartFalseAndChangeOnlyWhenChecked) {
    EXPECT_FALSE(manager->hasScreenRecordingPermission());
    EXPECT_FALSE(manager->hasAccessibilityPermission());
    EXPECT_FALSE(item(0).granted);
    view->shown();
    EXPECT_TRUE(item(0).granted);
    EXPECT_TRUE(item(1).granted);
}

// Ten minutes on the runtime changes nothing; only the activation post, followed by runUntilIdle,
// reads the new grant, and neither path sends analytics.
TEST_F(PermissionViewTest, AGrantMadeElsewhereShowsOnReturnWithoutAnyInput) {
    permissions->setScreenRecordingGranted(false);
    view->shown();
    EXPECT_FALSE(item(0).granted);

    permissions->setScreenRecordingGranted(true);
    runtime->advanceBy(seconds(600));
    EXPECT_FALSE(item(0).granted) << "read only when shown or on activation";
    center->post(SystemNotification::applicationDidBecomeActive);
    runtime->runUntilIdle();
    EXPECT_TRUE(item(0).granted);
    EXPECT_TRUE(client.events().empty());
}

// Each of the four grant combinations is read by showing the view again. A granted item has an
// empty button title and guide, while a missing one has both.
TEST_F(PermissionViewTest, AMissingGrantExplainsItselfAndOnlyItHasAButton) {
    struct Case {
        bool screen;
        bool accessibility;
    };
    for (const Case& c :
         {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        permissions->setScreenRecordingGranted(c.screen);
        permissions->setAccessibilityGranted(c.accessibility);
        view->shown();
        for (const auto& [index, granted] :
             {std::pair<std::size_t, bool>{0, c.screen}, {1, c.accessibility}}) {
            const auto it = item(index);
            EXPECT_EQ(it.granted, granted);
            EXPECT_EQ(it.buttonTitle.empty(), granted) << "a granted item shows no button";
            EXPECT_EQ(it.guide.empty(), granted) << "a missing grant says what to do";
        }
    }
    // The last combination left both missing, so both guides are present for these text checks.
    EXPECT_NE(item(0).guide.find("Composite"), std::string::npos);
    EXPECT_NE(item(1).guide.find("EWMH"), std::string::npos);
}

// A tap on a known item sends one event and reads the grants again, which shows the new
// accessibility grant; the unknown "camera" sends nothing, and no URL is opened.
TEST_F(PermissionViewTest, TheButtonReportsItsPermissionAndReadsItAgain) {
    permissions->setAccessibilityGranted(false);
    view->shown();
    permissions->setAccessibilityGranted(true);
    view->itemButtonTapped("accessibility");
    EXPECT_TRUE(item(1).granted);
    view->itemButtonTapped("screen_recording");
    view->itemButtonTapped("camera");  // no such item
    EXPECT_EQ(
        client.events(),
        (Events{{AnalyticsEvent::permissionsOpenSystemSettings, {{"permission", "accessibility"}}},
                {AnalyticsEvent::permissionsOpenSystemSettings,
                 {{"permission", "screen_recording"}}}}));
    EXPECT_TRUE(opener->opened().empty()) << "there is no settings pane to open on X11";
}

// The guide stands in for the windows screen; once a check finds everything granted that one
// found missing, the windows screen is asked to check and load again, by whichever way the
// check came (the button, coming back to the program), and only on that change.
TEST_F(PermissionViewTest, AGrantFoundAfterAMissingOneAsksTheWindowsScreenToRefreshOnce) {
    // Trace: granted at start, 0; accessibility found missing on activation, 0; granted and read
    // by the button, 1; shown while still granted, 1; screen recording found missing on shown then
    // granted on activation, 2.
    int refreshes = 0;
    const auto token = center->addObserver(NotificationName::requestSnapshotRefresh,
                                           [&](const Notification&) { ++refreshes; });
    view->shown();
    EXPECT_EQ(refreshes, 0) << "granted from the start: nothing to bring back";

    permissions->setAccessibilityGranted(false);
    center->post(SystemNotification::applicationDidBecomeActive);
    runtime->runUntilIdle();
    EXPECT_EQ(refreshes, 0);
    permissions->setAccessibilityGranted(true);
    view->itemButtonTapped("accessibility");
    EXPECT_EQ(refreshes, 1);
    view->shown();
    EXPECT_EQ(refreshes, 1) << "still granted: no second refresh";

    permissions->setScreenRecordingGranted(false);
    view->shown();
    permissions->setScreenRecordingGranted(true);
    center->post(SystemNotification::applicationDidBecomeActive);
    runtime->runUntilIdle();
    EXPECT_EQ(refreshes, 2);
}

// With an XWayland server reported, showing the view fills a note mentioning X11 applications;
// before that the note is empty.
TEST_F(PermissionViewTest, AWaylandSessionSaysWhatWorks) {
    view->shown();
    EXPECT_TRUE(state().sessionNote.empty());
    permissions->setXWaylandServer(true);
    view->shown();
    EXPECT_NE(state().sessionNote.find("X11 applications"), std::string::npos);
}

// Texts come from two contexts, PermissionView for the title and FooterLinks for link titles, and
// both are renewed on the language notification.
TEST_F(PermissionViewTest, ALanguageChangeRenewsTheTexts) {
    translator->addTranslation("zh-Hans", "PermissionView", "App Permissions", "应用权限");
    translator->addTranslation("zh-Hans", "FooterLinks", "Home", "主页");
    translator->setLanguage("zh-Hans");
    center->post(NotificationName::languagePreferenceDidChange, AppLanguage::chinese);
    EXPECT_EQ(state().title, "应用权限");
    EXPECT_EQ(state().links.front().title, "主页");
}

// Home, privacy, terms and contact; the trailing slash of the home page is not doubled in the
// privacy URL, and a tap on an id not in the list opens and sends nothing.
TEST_F(PermissionViewTest, FooterLinksAreSentAndOpened) {
    const auto links = state().links;
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[1], (FooterLink{"privacy", "Privacy", "https://tovalo.example/privacy"}));
    view->footerLinkTapped("contact");
    view->footerLinkTapped("blog");  // not shown: nothing
    EXPECT_EQ(opener->opened(), (std::vector<std::string>{"mailto:help@tovalo.example"}));
    EXPECT_EQ(client.events(),
              (Events{{AnalyticsEvent::permissionsFooterLinkTapped,
                       {{"link_id", "contact"}, {"destination", "mailto:help@tovalo.example"}}}}));
}

// Home page and mail are judged on their own: a good home page gives three links with trailing
// slashes trimmed, and a good mail gives one mailto link. The remaining rows pair home pages and
// addresses the code rejects, and each yields no link.
TEST(FooterLinksTest, LinksWithoutAUsableAddressAreLeftOut) {
    struct Case {
        MakerLinks maker;
        std::vector<std::string> urls;
    };
    const std::vector<Case> cases = {
        {{"", ""}, {}},
        {{"https://a.example", ""},
         {"https://a.example", "https://a.example/privacy", "https://a.example/terms"}},
        {{"http://a.example/tovalo//", ""},
         {"http://a.example/tovalo", "http://a.example/tovalo/privacy",
          "http://a.example/tovalo/terms"}},
        {{"", "me@a.example"}, {"mailto:me@a.example"}},
        {{"ftp://a.example", "no-at-sign"}, {}},
        {{"https://", "@a.example"}, {}},
        {{"https://a.example/?q=1", "a@b@c.example"}, {}},
        {{"https://a .example", "me@localhost"}, {}},
        {{"javascript:alert(1)", "me@a.example?subject=x"}, {}},
    };
    // Only URLs are compared, so the translator serves just to build link titles.
    EnglishTranslator translator;
    for (const auto& c : cases) {
        std::vector<std::string> urls;
        for (const auto& link : footerLinks(c.maker, translator)) {
            urls.push_back(link.url);
        }
        EXPECT_EQ(urls, c.urls) << c.maker.homePage << " / " << c.maker.supportEmail;
    }
}

}  // namespace
}  // namespace tovalo
