/*
 * Drives the status menu controller over a simulated status menu and pinning world, checking the
 * menu it builds, how it refreshes the window list, its translations and the commands and
 * analytics its clicks send. The fixture answers content requests from the cached member and
 * queues every refresh completion in pendingRefreshes, so a test decides through answerRefresh
 * when a refresh finishes and with what. Most tests configure the status item first, then open the
 * menu to get the window list built from current content. Posted work runs only when drained, and
 * debug log lines are captured into lines.
 */
#include "app/status_menu_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/fake_pinning_commands.h"
#include "app/global_shortcuts.h"
#include "base/debug_log.h"
#include "base/manual_dispatch_runtime.h"
#include "pinning/pinning_world.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_keyboard_layout.h"
#include "platform/sim/sim_status_menu.h"
#include "platform/sim/sim_symbol_lookup.h"
#include "platform/sim/sim_translator.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"
#include "support/counting_text_metrics.h"

namespace tovalo {
namespace {

using sim::TrackedEvent;

// Byte strings the expectations compare with: kEllipsis ends a title cut to fit, and kCheckMark
// follows the tab on a pinned window's item.
constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr const char* kCheckMark = "\xE2\x9C\x93";

// The status menu over a pinned window manager on the simulated desktop (one 1440x900 display,
// 13-point menu characters 6.5 points wide), with the cached content and its refreshes
// scripted by the test.
class StatusMenuControllerTest : public ::testing::Test {
  protected:
    // Configures the tracker once per test; the analytics tests read the events it sent from
    // analyticsClient.
    StatusMenuControllerTest() { tracker->configure(); }
    // Runs whatever work the last step left queued while every fixture member is still alive.
    void TearDown() override { runtime->runUntilIdle(); }

    // Content comes from cached at each call and refreshes only queue their completion, so nothing
    // completes until answerRefresh; pinning queries go live to world.manager, and shortcuts are
    // looked up in the shortcuts map.
    std::shared_ptr<StatusMenuController> makeController() {
        return StatusMenuController::create({
            .runtime = runtime,
            .statusMenu = statusMenu,
            .translator = world.translator,
            .textMetrics = metrics,
            .symbolLookup = symbols,
            .preferences = world.store,
            .defaultCenter = world.desktop->defaultCenter(),
            .currentContent = [this] { return cached; },
            .refreshContent = [this](auto done) { pendingRefreshes.push_back(std::move(done)); },
            .listContext = {.isExcluded = {},
                            .pinnedDisplayID =
                                [this](WindowID windowID) {
                                    return world.manager->pinnedDisplayID(windowID);
                                },
                            .isPinned =
                                [this](WindowID windowID) {
                                    return world.manager->isPinned(windowID);
                                }},
            .workspace = world.desktop->workspace(),
            .pinnedWindowManager = world.manager,
            .commands = commands,
            .application = world.desktop->application(),
            .analytics = tracker,
            .keyboardLayout = std::make_shared<sim::SimKeyboardLayout>(),
            .shortcut = [this](std::string_view name) -> std::optional<KeyCombination> {
                // The map's comparator takes only std::string, so the name is converted before the
                // lookup; a missing name means no shortcut.
                auto found = shortcuts.find(std::string(name));
                return found == shortcuts.end() ? std::nullopt
                                                : std::optional<KeyCombination>(found->second);
            },
            .mainWindow = nullptr,
        });
    }

    // Completes the oldest queued refresh: it is moved out and erased before being called, so a
    // refresh the completion starts is queued behind it without disturbing the callable that runs,
    // then posted work is drained. ASSERT_FALSE leaves only this helper, not the calling test.
    void answerRefresh(const std::optional<FilteredShareableContent>& content, bool changed) {
        ASSERT_FALSE(pendingRefreshes.empty());
        auto done = std::move(pendingRefreshes.front());
        pendingRefreshes.erase(pendingRefreshes.begin());
        done(content, changed);
        runtime->runUntilIdle();
    }

    // Content on the primary display alone, with the given windows.
    FilteredShareableContent contentOf(const std::vector<SCWindow>& windows) const {
        return {.displays = {world.primaryDisplay()}, .windows = windows};
    }

    const StatusSubmenu& windowList() const {
        const StatusMenuItem* item = statusMenu->findItem("Window List");
        EXPECT_NE(item, nullptr);
        EXPECT_NE(item->submenu, nullptr);
        return *item->submenu;
    }
    // The shown texts of the window list, separators as "---".
    std::vector<std::string> windowListTexts() const {
        std::vector<std::string> texts;
        for (const auto& item : windowList().items) {
            // Uses text() rather than title, so a pinned window's tab and check mark show up in
            // the comparisons.
            texts.push_back(item.kind == StatusMenuItem::Kind::separator ? "---" : item.text());
        }
        return texts;
    }
    // Skips the hint line and its separator, so index 0 is the first listed window; meaningful
    // only once windows are listed.
    const StatusMenuItem& windowItem(std::size_t index) const {
        return windowList().items.at(index + 2);
    }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    // Declared after runtime, which it is built from, and before notes, which it opens.
    PinningWorld world{runtime};
    SCWindow notes = world.openEditorWindow("Notes", Rect{100, 100, 800, 600});
    std::shared_ptr<sim::SimStatusMenu> statusMenu = std::make_shared<sim::SimStatusMenu>();
    std::shared_ptr<CountingTextMetrics> metrics = std::make_shared<CountingTextMetrics>();
    std::shared_ptr<sim::SimSymbolLookup> symbols = std::make_shared<sim::SimSymbolLookup>();
    std::shared_ptr<FakeCommands> commands = std::make_shared<FakeCommands>();
    sim::SimAnalyticsClient analyticsClient;
    std::shared_ptr<AnalyticsTracker> tracker =
        std::make_shared<AnalyticsTracker>(analyticsClient, "0123456789abcdef0123456789abcdef");
    std::map<std::string, KeyCombination> shortcuts;
    std::optional<FilteredShareableContent> cached;
    std::vector<StatusMenuController::RefreshCompletion> pendingRefreshes;
    // The sink appends to lines, so lines is declared first and outlives it.
    std::vector<DebugLogLine> lines;
    ScopedDebugLogSink sink{[this](const DebugLogLine& line) { lines.push_back(line); }};
    // Made last, after every member its factory reads.
    std::shared_ptr<StatusMenuController> controller = makeController();
};

TEST_F(StatusMenuControllerTest, ConfiguringBuildsTheItemsInOrderAndShowsTheItem) {
    controller->configureStatusItem();

    ASSERT_TRUE(statusMenu->exists());
    EXPECT_TRUE(statusMenu->isVisible());
    EXPECT_EQ(world.store->boolValue(PreferenceKey::showMenuBarIcon), true);
    // With no named symbol added to the lookup, the image falls back to the application icon at 18
    // by 18 points.
    EXPECT_EQ(statusMenu->image()->kind, StatusItemImage::Kind::applicationIcon);
    EXPECT_EQ(statusMenu->image()->size, (Size{18, 18}));
    EXPECT_EQ(statusMenu->image()->accessibilityDescription, "Tovalo");

    std::vector<std::string> items;
    for (const auto& item : statusMenu->menu().items) {
        items.push_back(item.kind == StatusMenuItem::Kind::separator ? "---" : item.title);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Show Main Window", "---", "Window List", "---",
                                               "Select Window to Pin", "Unpin/Restore All Windows",
                                               "---", "Quit"}));
    const auto& show = statusMenu->menu().items[0];
    EXPECT_EQ(show.keyEquivalent.key, ",");
    EXPECT_EQ(statusMenu->menu().items[7].keyEquivalent.key, "q");
    // Before any opening, the window list is empty with its 200-point minimum width.
    EXPECT_EQ(windowList().minimumWidth, 200);
    EXPECT_TRUE(windowList().items.empty());
}

TEST_F(StatusMenuControllerTest, TheImageIsTheFirstNamedIconTheDesktopHas) {
    symbols->addSymbol("rectangle.stack");
    symbols->addSymbol("rectangle.on.rectangle");
    // The result is not the first symbol added: the controller tries its own names in order, and
    // rectangle.on.rectangle comes ahead of rectangle.stack there.
    EXPECT_EQ(controller->statusBarImage().symbolName, "rectangle.on.rectangle");
    EXPECT_EQ(controller->statusBarImage().kind, StatusItemImage::Kind::symbol);
}

TEST_F(StatusMenuControllerTest, AHiddenItemIsShownByTheToggleWithoutRestart) {
    world.store->setBool(PreferenceKey::showMenuBarIcon, false);
    controller->configureStatusItem();
    // The item is created even while hidden, so the toggle only changes its visibility.
    controller->observeStatusBarIconToggle();
    EXPECT_TRUE(statusMenu->exists());
    EXPECT_FALSE(statusMenu->isVisible());

    auto& center = *world.desktop->defaultCenter();
    center.post(NotificationName::toggleStatusBarIcon, {}, {{"show", Value(true)}});
    runtime->runUntilIdle();
    EXPECT_TRUE(statusMenu->isVisible());

    // Anything but a Boolean "show" is ignored.
    center.post(NotificationName::toggleStatusBarIcon, {}, {{"show", Value("false")}});
    center.post(NotificationName::toggleStatusBarIcon, {}, {{"hide", Value(true)}});
    runtime->runUntilIdle();
    EXPECT_TRUE(statusMenu->isVisible());
}

TEST_F(StatusMenuControllerTest, WithoutContentTheListSaysLoadingAndOneRefreshRunsAtATime) {
    controller->configureStatusItem();
    statusMenu->open();
    // With no cached content yet, the list shows the loading placeholder while a refresh is
    // requested.
    EXPECT_EQ(windowListTexts(), (std::vector<std::string>{"Loading windows…"}));
    EXPECT_TRUE(controller->isWindowListRefreshInProgress());

    statusMenu->open();
    // A second opening while the first refresh is pending queues no new one.
    EXPECT_EQ(pendingRefreshes.size(), 1u);

    // Answered with changed content, the list gets the hint line, a separator and one item per
    // window titled with the application and window names.
    answerRefresh(contentOf({notes}), true);
    EXPECT_FALSE(controller->isWindowListRefreshInProgress());
    EXPECT_EQ(windowListTexts(), (std::vector<std::string>{"Click a window below to Pin/Unpin",
                                                           "---", "Editor — Notes"}));

    // A failed refresh goes back to the placeholder and forgets the signature.
    statusMenu->open();
    answerRefresh(std::nullopt, false);
    EXPECT_EQ(windowListTexts(), (std::vector<std::string>{"Loading windows…"}));
    EXPECT_EQ(controller->lastWindowListSignature(), std::nullopt);
}

TEST_F(StatusMenuControllerTest, TheListIsRebuiltOnlyWhenItsSignatureChanges) {
    controller->configureStatusItem();
    cached = contentOf({notes});
    statusMenu->open();
    answerRefresh(cached, false);
    ASSERT_EQ(controller->windowListRebuildCount(), 1);
    // The signature joins the window ID, the trimmed title, and u for unpinned or p for pinned.
    EXPECT_EQ(controller->lastWindowListSignature(),
              (WindowListSignature{std::to_string(notes.windowID) + "-Notes-u"}));

    // Snapshots of the text measurements and menu settings so far, to show that an unchanged
    // opening repeats neither.
    const auto measured = metrics->measurements;
    const int menusSet = statusMenu->menuSetCount();
    statusMenu->open();
    answerRefresh(cached, false);
    EXPECT_EQ(controller->windowListRebuildCount(), 1);
    EXPECT_EQ(metrics->measurements, measured);
    EXPECT_EQ(statusMenu->menuSetCount(), menusSet) << "an unchanged opening sets no menu";

    // Only blanks added around the title: the same signature.
    SCWindow padded = notes;
    // Trimmed of its blanks and newline, this title matches the stored signature.
    padded.title = "  Notes \n";
    cached = contentOf({padded});
    statusMenu->open();
    answerRefresh(cached, false);
    EXPECT_EQ(controller->windowListRebuildCount(), 1);

    // The refresh saying the content changed rebuilds even with the same signature.
    statusMenu->open();
    answerRefresh(cached, true);
    EXPECT_EQ(controller->windowListRebuildCount(), 2);

    // Pinning turns "u" into "p": the next opening rebuilds and shows the check mark.
    world.manager->present(notes, world.primaryDisplay());
    // Opening rebuilds at once from the cached content; no refresh is answered before the check.
    statusMenu->open();
    EXPECT_EQ(controller->windowListRebuildCount(), 3);
    EXPECT_EQ(windowItem(0).text(), std::string("Editor — Notes\t") + kCheckMark);
    EXPECT_EQ(windowItem(0).title, "Editor — Notes");
    // The tab stop for the check mark sits 6 points inside the list's 200-point minimum width.
    EXPECT_EQ(windowList().rightTabStop, 200 - 6);
}

TEST_F(StatusMenuControllerTest, TitlesThatAreBlankOrTheApplicationsNameShowTheNameAlone) {
    SCWindow blank = world.openEditorWindow("  ", Rect{10, 10, 300, 200});
    SCWindow named = world.openEditorWindow("Editor", Rect{20, 20, 300, 200});
    controller->configureStatusItem();
    cached = contentOf({notes, blank, named});
    statusMenu->open();

    // The list is not in content order: notes came first in the content and is listed last, after
    // the two items shown as the application's name alone.
    EXPECT_EQ(windowListTexts(),
              (std::vector<std::string>{"Click a window below to Pin/Unpin", "---", "Editor",
                                        "Editor", "Editor — Notes"}));
    // The blank title enters the signature empty, between the ID and u.
    EXPECT_TRUE(
        controller->lastWindowListSignature()->contains(std::to_string(blank.windowID) + "--u"));
    ASSERT_NE(windowItem(0).image, nullptr);
    EXPECT_EQ(windowItem(0).imageSize, (Size{18, 18}));
}

TEST_F(StatusMenuControllerTest, ALongTitleIsCutToFitThreeHundredPointsAndKeepsItsFullTitle) {
    // At 6.5 points each, 120 characters take 780 points, far over the 254-point budget below.
    const std::string longTitle(120, 'x');
    SCWindow report = world.openEditorWindow(longTitle, Rect{10, 10, 300, 200});
    controller->configureStatusItem();
    cached = contentOf({report});
    statusMenu->open();

    const auto& item = windowItem(0);
    const std::string full = "Editor — " + longTitle;
    // The item keeps the full title while shownTitle holds the cut one, and the long title widens
    // the list to 300 points.
    EXPECT_EQ(item.title, full);
    EXPECT_EQ(windowList().minimumWidth, 300);
    const FontSpec font = windowList().font;
    // The shown title may take the 300-point width less 46 points, 254 in all.
    const double budget = 300 - 46;
    ASSERT_TRUE(item.shownTitle.has_value());
    EXPECT_TRUE(item.shownTitle->ends_with(kEllipsis));
    EXPECT_LE(metrics->inner.width(*item.shownTitle, font), budget);
    // One character more would not fit: the cut is the longest that does.
    const std::string kept = item.shownTitle->substr(0, item.shownTitle->size() - 3);
    EXPECT_GT(metrics->inner.width(full.substr(0, kept.size() + 1) + kEllipsis, font), budget);
    EXPECT_TRUE(full.starts_with(kept));
}

TEST_F(StatusMenuControllerTest, AnEmptyListSaysNoWindowsAvailable) {
    controller->configureStatusItem();
    cached = contentOf({});
    statusMenu->open();
    // Even empty, the list keeps its hint line and separator before the placeholder.
    EXPECT_EQ(windowListTexts(), (std::vector<std::string>{"Click a window below to Pin/Unpin",
                                                           "---", "No windows available"}));
}

TEST_F(StatusMenuControllerTest, ClickingAWindowPinsItThenUnpinsItAndRefreshesTheList) {
    controller->configureStatusItem();
    cached = contentOf({notes});
    statusMenu->open();

    // Choosing pins before the runtime is drained; the rebuilt item with its check mark is read
    // afterwards.
    ASSERT_TRUE(statusMenu->choose(windowItem(0).id));
    EXPECT_TRUE(world.manager->isPinned(notes.windowID));
    runtime->runUntilIdle();
    EXPECT_EQ(windowItem(0).text(), std::string("Editor — Notes\t") + kCheckMark);

    ASSERT_TRUE(statusMenu->choose(windowItem(0).id));
    runtime->runUntilIdle();
    EXPECT_FALSE(world.manager->isPinned(notes.windowID));

    // Both events carry the same properties, the window ID as a 64-bit integer.
    const ValueMap properties{{"trigger", "status_bar_window_list"},
                              {"window_id", Value(static_cast<std::int64_t>(notes.windowID))},
                              {"app_name", "Editor"}};
    EXPECT_EQ(analyticsClient.events(),
              (std::vector<TrackedEvent>{{"Window List - Pin", properties},
                                         {"Window List - Unpin", properties}}));
}

TEST_F(StatusMenuControllerTest, WithoutPermissionsTheItemsAreDisabledAndAClickIsRefused) {
    // The fake commands report no permissions, so the command items and window items come out
    // disabled.
    commands->permitted = false;
    controller->configureStatusItem();
    cached = contentOf({notes});
    statusMenu->open();

    EXPECT_FALSE(statusMenu->findItem("Select Window to Pin")->enabled);
    EXPECT_FALSE(statusMenu->findItem("Unpin/Restore All Windows")->enabled);
    EXPECT_FALSE(windowItem(0).enabled);

    lines.clear();
    // Called on the controller directly rather than through choose, so the refusal seen is the
    // controller's own.
    controller->handleItemChosen(windowItem(0).id);
    EXPECT_FALSE(world.manager->isPinned(notes.windowID));
#ifndef TOVALO_NO_DEBUG_LOG
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Blocked window list selection: missing permissions");
#endif

    commands->permitted = true;
    // Permission is read again on the next opening, which re-enables the items.
    statusMenu->open();
    EXPECT_TRUE(statusMenu->findItem("Select Window to Pin")->enabled);
}

TEST_F(StatusMenuControllerTest, TheFixedItemsRunTheirCommandsAndSendTheirClicks) {
    controller->configureStatusItem();
    statusMenu->choose(StatusMenuController::selectWindowItemID);
    statusMenu->choose(StatusMenuController::togglePinnedItemID);
    statusMenu->choose(StatusMenuController::showMainWindowItemID);
    statusMenu->choose(StatusMenuController::quitItemID);

    // Only the select and toggle items go through the commands object; show main window and quit
    // send click events instead, and quit terminates the simulated application.
    EXPECT_EQ(commands->calls, (std::vector<std::string>{"selectFromMenu", "toggleFromMenu"}));
    EXPECT_TRUE(world.desktop->application()->isTerminated());
    EXPECT_EQ(
        analyticsClient.events(),
        (std::vector<TrackedEvent>{{"Status Bar Menu - Click", {{"item", "show_main_window"}}},
                                   {"Status Bar Menu - Click", {{"item", "quit"}}}}));
}

TEST_F(StatusMenuControllerTest,
       RecordedShortcutsBecomeTheItemsKeyEquivalentsAndClearingClearsThem) {
    const ModifierFlags controlShift = ModifierFlag::control | ModifierFlag::shift;
    shortcuts[ShortcutName::startWindowSelection] = {71, controlShift};  // F5
    shortcuts[ShortcutName::toggleWindowUnderMouse] = {
        38, static_cast<ModifierFlags>(ModifierFlag::super)};  // A
    controller->configureStatusItem();

    const auto* select = statusMenu->findItem("Select Window to Pin");
    EXPECT_EQ(select->keyEquivalent.key, "\xEF\x9C\x88");  // U+F708
    EXPECT_EQ(select->keyEquivalent.modifiers, controlShift);
    // The toggle item takes the toggleWindowUnderMouse shortcut, its letter key shown in lower
    // case.
    EXPECT_EQ(statusMenu->findItem("Unpin/Restore All Windows")->keyEquivalent.key, "a");

    shortcuts.erase(ShortcutName::startWindowSelection);
    // Re-reads the lookup; a shortcut now missing leaves the default, empty key equivalent.
    controller->updateShortcutKeyEquivalents();
    EXPECT_EQ(statusMenu->findItem("Select Window to Pin")->keyEquivalent, MenuKeyEquivalent{});
}

// The menu in Simplified Chinese, as far as these tests look.
void addChineseMenuTexts(sim::SimTranslator& translator) {
    // Keys are the English menu texts, stored for zh-Hans under the StatusMenu table.
    const std::pair<const char*, const char*> texts[] = {
        {"Window List", "窗口列表"},
        {"Select Window to Pin", "选择要置顶的窗口"},
        {"Unpin/Restore All Windows", "取消置顶/恢复所有窗口"},
        {"Click a window below to Pin/Unpin", "点击下方窗口以置顶/取消置顶"},
        {"Loading windows…", "正在加载窗口…"},
    };
    for (auto [english, chinese] : texts) {
        translator.addTranslation("zh-Hans", "StatusMenu", english, chinese);
    }
}

// Uses titles, unlike windowListTexts, so check marks after tabs are left out.
std::vector<std::string> topLevelTitles(const StatusSubmenu& menu) {
    std::vector<std::string> titles;
    for (const auto& item : menu.items) {
        titles.push_back(item.kind == StatusMenuItem::Kind::separator ? "---" : item.title);
    }
    return titles;
}

TEST_F(StatusMenuControllerTest, ALanguageChangeRetitlesTheMenuAndKeepsTheListedWindows) {
    addChineseMenuTexts(*world.translator);
    controller->configureStatusItem();
    cached = contentOf({notes});
    statusMenu->open();
    // Kept to show that items of the list shown before the change no longer pin.
    const StatusMenuItemID oldWindowItem = windowItem(0).id;
    const int handedOver = statusMenu->menuSetCount();

    world.translator->setLanguage("zh-Hans");
    world.desktop->defaultCenter()->post(NotificationName::languagePreferenceDidChange);
    runtime->runUntilIdle();

    // The change hands the status menu exactly one new menu.
    EXPECT_EQ(statusMenu->menuSetCount(), handedOver + 1);
    // "Show Main Window" and "Quit" are fixed texts.
    EXPECT_EQ(
        topLevelTitles(statusMenu->menu()),
        (std::vector<std::string>{"Show Main Window", "---", "窗口列表", "---", "选择要置顶的窗口",
                                  "取消置顶/恢复所有窗口", "---", "Quit"}));
    const StatusSubmenu& list = *statusMenu->menu().items.at(2).submenu;
    EXPECT_EQ(list.title, "窗口列表");
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].title, "点击下方窗口以置顶/取消置顶");
    // The listed window keeps its title; the application and window names are not translated.
    EXPECT_EQ(list.items[2].text(), "Editor — Notes");

    // The list as it was shown is gone: its items pin nothing, the new ones do.
    EXPECT_FALSE(statusMenu->choose(oldWindowItem));
    ASSERT_TRUE(statusMenu->choose(list.items[2].id));
    EXPECT_TRUE(world.manager->isPinned(notes.windowID));

    world.translator->setLanguage("en");
    world.desktop->defaultCenter()->post(NotificationName::languagePreferenceDidChange);
    runtime->runUntilIdle();
    EXPECT_EQ(topLevelTitles(statusMenu->menu()),
              (std::vector<std::string>{"Show Main Window", "---", "Window List", "---",
                                        "Select Window to Pin", "Unpin/Restore All Windows", "---",
                                        "Quit"}));
    // Back in English, the window pinned through the new list shows its check mark.
    EXPECT_EQ(windowListTexts(),
              (std::vector<std::string>{"Click a window below to Pin/Unpin", "---",
                                        std::string("Editor — Notes\t") + kCheckMark}));
}

TEST_F(StatusMenuControllerTest, ALanguageChangeRetitlesTheEmptyListAndItsPlaceholder) {
    addChineseMenuTexts(*world.translator);
    controller->configureStatusItem();
    // Each switch sets the language, posts the change and drains the runtime so the menu is
    // retitled before the checks.
    auto switchTo = [this](const char* language) {
        world.translator->setLanguage(language);
        world.desktop->defaultCenter()->post(NotificationName::languagePreferenceDidChange);
        runtime->runUntilIdle();
    };

    // Never opened: an empty list under the new title.
    switchTo("zh-Hans");
    // A list never opened stays empty under the translated title.
    const StatusSubmenu* list = statusMenu->menu().items.at(2).submenu.get();
    EXPECT_EQ(list->title, "窗口列表");
    EXPECT_TRUE(list->items.empty());

    // Waiting for the first content.
    switchTo("en");
    statusMenu->open();
    EXPECT_EQ(windowListTexts(), (std::vector<std::string>{"Loading windows…"}));
    switchTo("zh-Hans");
    // Read again after the switch, as the change installs a new menu.
    list = statusMenu->menu().items.at(2).submenu.get();
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items[0].title, "正在加载窗口…");
    // The translated placeholder is a disabled item.
    EXPECT_FALSE(list->items[0].enabled);
}

}  // namespace
}  // namespace tovalo
