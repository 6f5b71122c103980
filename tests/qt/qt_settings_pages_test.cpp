// The settings, about and permission pages drawn over their real screens on simulated ports:
// what the screens hold shows in the widgets, and what the user does reaches the screens.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "../screens/settings_world.h"
#include "app/global_shortcuts.h"
#include "app/shortcut_controller.h"
#include "app/shortcuts_settings_tab.h"
#include "platform/qt/qt_about_page.h"
#include "platform/qt/qt_application_chooser.h"
#include "platform/qt/qt_permission_page.h"
#include "platform/qt/qt_pill_button.h"
#include "platform/qt/qt_settings_page.h"
#include "platform/qt/qt_shortcut_recorder.h"
#include "platform/qt/qt_ticked_slider.h"
#include "platform/sim/sim_bundle_info.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_keyboard_layout.h"
#include "platform/sim/sim_url_opener.h"
#include "prefs/preference_key.h"
#include "screens/about_view.h"
#include "screens/permission_view.h"

namespace tovalo::qt {
namespace {

// Native keycodes handed to the recorder with each press; kP also keys the combination held by
// another client further down, so the press and the hold must use the same value.
constexpr quint32 kF5 = 71;
constexpr quint32 kP = 33;
constexpr quint32 kEscape = 9;
constexpr quint32 kBackspace = 22;

// A key press as the X server reports it: the keycode in the native scan code.
QKeyEvent keyPress(int key, quint32 keycode, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The keycode goes in the native scan code; the native virtual key and native modifiers stay
    // zero, so only the Qt modifiers carry modifier state.
    return QKeyEvent(QEvent::KeyPress, key, modifiers, keycode, 0, 0);
}

// Member initialisers run in declaration order before the constructor body, so the page is already
// built when the three shortcuts are registered and the permissions are first checked.
class QtSettingsPageTest : public ::testing::Test {
  protected:
    QtSettingsPageTest() {
        for (const char* name : {ShortcutName::showMainWindow, ShortcutName::startWindowSelection,
                                 ShortcutName::toggleWindowUnderMouse}) {
            controller->registerShortcut(name, [] {});
        }
        view->permissionManager()->checkPermissions();
    }

    // An absent key reads as an empty string, so a test cannot tell a missing value from an empty
    // one through this helper.
    std::string stored(const char* key) const { return world.store->stringValue(key).value_or(""); }
    QString recorderText(std::size_t row) const { return page->recorder(row)->text(); }

    // Order matters: view comes from world, controller from world's store plus hotkeys, shortcuts
    // from controller and the view's permission manager, and page from view and shortcuts. Moving
    // a declaration above one it depends on would read an uninitialised member.
    tovalo::testing::SettingsWorld world;
    std::shared_ptr<GeneralSettingsView> view = world.makeView();
    const std::shared_ptr<sim::SimHotkeys> hotkeys = std::make_shared<sim::SimHotkeys>();
    const std::shared_ptr<ShortcutController> controller =
        ShortcutController::create({.runtime = world.runtime,
                                    .preferences = world.store,
                                    .defaultCenter = world.desktop->defaultCenter(),
                                    .hotkeys = hotkeys,
                                    .shortcutsChanged = {}});
    std::shared_ptr<ShortcutsSettingsTab> shortcuts = ShortcutsSettingsTab::create(
        {.shortcuts = controller,
         .permissionManager = view->permissionManager(),
         .translator = world.translator,
         .keyboardLayout = std::make_shared<sim::SimKeyboardLayout>()});
    std::unique_ptr<QtSettingsPage> page =
        std::make_unique<QtSettingsPage>(view, shortcuts, world.translator);
};

// Each row clicks one button and checks both the stored string and the group's checked id. Rows in
// the same group run in sequence, so each click moves the check away from the previous row's
// button.
TEST_F(QtSettingsPageTest, ChoicesInTheGeneralTabAreStoredAndStateFromElsewhereIsDrawn) {
    struct Case {
        const char* what;
        QButtonGroup* group;
        int id;
        const char* key;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"click mode", page->activationModes(), 1, PreferenceKey::overlayActivationMode, "click"},
        {"no activation", page->activationModes(), 2, PreferenceKey::overlayActivationMode, "none"},
        {"bottom left", page->buttonPositions(), 2, PreferenceKey::overlayButtonPosition,
         "bottomLeading"},
        {"top left", page->buttonPositions(), 0, PreferenceKey::overlayButtonPosition,
         "topLeading"},
    };
    // For example, "bottom left" clicks id 2 in the button positions and must store
    // "bottomLeading" with checkedId() back as 2.
    for (const auto& c : cases) {
        c.group->button(c.id)->click();
        EXPECT_EQ(stored(c.key), c.stored) << c.what;
        EXPECT_EQ(c.group->checkedId(), c.id) << c.what;
    }

    // Emitting activated stands in for a user choosing index 2, the signal a user choice raises;
    // the stored theme must become "dark".
    emit page->themePicker()->activated(2);
    EXPECT_EQ(stored(PreferenceKey::appTheme), "dark");

    // Moving the slider stores the opacity and the label follows.
    page->opacitySlider()->setValue(page->opacitySlider()->positionOf(0.5));
    // The default of 0 makes a missing value fail the check rather than pass by chance.
    EXPECT_DOUBLE_EQ(world.store->doubleValue(PreferenceKey::overlayOpacity).value_or(0), 0.5);
    EXPECT_EQ(page->opacityLabel()->text(), QStringLiteral("50%"));

    page->launchAtLoginSwitch()->click();
    EXPECT_TRUE(world.launchAtLogin->isRegistered());
    EXPECT_TRUE(page->launchAtLoginSwitch()->isChecked());

    // A change made by the screen itself (another window, say) shows without echoing back.
    view->selectActivationMode(OverlayActivationMode::hover);
    EXPECT_EQ(page->activationModes()->checkedId(), 0);
    EXPECT_EQ(stored(PreferenceKey::overlayActivationMode), "hover");
}

// The page is shown and sized first so each control has a real width and height for the wheel
// position.
TEST_F(QtSettingsPageTest, TheWheelOverTheSliderOrAPickerLeavesTheirValues) {
    page->resize(700, 400);
    page->show();
    const double before = view->state().get().opacity;
    const int theme = page->themePicker()->currentIndex();
    for (QWidget* control : std::initializer_list<QWidget*>{
             page->opacitySlider(), page->themePicker(), page->languagePicker()}) {
        const QPointF centre(control->width() / 2.0, control->height() / 2.0);
        // An angle delta of (0, -120) is one notch downwards, sent straight to each control in
        // turn.
        QWheelEvent wheel(centre, control->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
    }
    // Nothing may be written at all: the opacity and theme keys stay absent, not merely unchanged.
    EXPECT_DOUBLE_EQ(view->state().get().opacity, before);
    EXPECT_FALSE(world.store->doubleValue(PreferenceKey::overlayOpacity).has_value());
    EXPECT_EQ(page->themePicker()->currentIndex(), theme);
    EXPECT_FALSE(world.store->stringValue(PreferenceKey::appTheme).has_value());
}

// Tab 0 starts checked; clicking tab 1 must change the view's selected tab, the stacked page and
// both buttons' checked states.
TEST_F(QtSettingsPageTest, TheInnerTabsSwitchThePageShown) {
    EXPECT_EQ(page->pages()->currentIndex(), 0);
    EXPECT_TRUE(page->tabButton(0)->isChecked());
    page->tabButton(1)->click();
    EXPECT_EQ(view->state().get().selectedTab, SettingsTab::shortcuts);
    EXPECT_EQ(page->pages()->currentIndex(), 1);
    EXPECT_TRUE(page->tabButton(1)->isChecked());
    EXPECT_FALSE(page->tabButton(0)->isChecked());
}

// Two applications are installed; the chooser lists them by name, so Browser is row 0 and Editor
// row 1.
TEST_F(QtSettingsPageTest, TheChooserExcludesTheChosenApplicationAndATagRemovesIt) {
    world.installed->install({"org.example.Editor", "Editor", "/apps/editor.desktop"});
    world.installed->install({"org.example.Browser", "Browser", "/apps/browser.desktop"});
    page->manageButton()->click();
    auto* chooser = page->chooser();
    ASSERT_NE(chooser, nullptr) << "Manage opens the chooser";
    ASSERT_EQ(chooser->list()->count(), 2);
    // Listed by name, each with an icon (ours when the application has none).
    EXPECT_EQ(chooser->list()->item(0)->text(), QStringLiteral("Browser"));
    EXPECT_FALSE(chooser->list()->item(0)->icon().isNull());
    // Choosing row 1 excludes Editor, ends the choosing state and closes the chooser, leaving one
    // tag row holding one tag.
    chooser->chooseRow(1);
    EXPECT_EQ(world.store->stringList(PreferenceKey::snapshotExcludedAppBundleIDs),
              (std::vector<std::string>{"org.example.Editor"}));
    EXPECT_FALSE(view->state().get().isChoosingApplication);
    EXPECT_EQ(page->chooser(), nullptr);
    ASSERT_EQ(page->tagRows().size(), 1U);
    ASSERT_EQ(page->tagRows()[0].size(), 1U);
    EXPECT_TRUE(page->tagRows()[0][0]->text().startsWith(QStringLiteral("Editor")));

    // Clicking the tag removes the application; the stored list becomes an empty vector rather
    // than vanishing, and the tag rows empty out.
    page->tagRows()[0][0]->click();
    EXPECT_EQ(world.store->stringList(PreferenceKey::snapshotExcludedAppBundleIDs),
              (std::vector<std::string>{}));
    EXPECT_TRUE(page->tagRows().empty());
}

// Rejecting the chooser must leave the exclusion list absent or empty; value_or accepts either.
TEST_F(QtSettingsPageTest, ClosingTheChooserWithoutAChoiceChangesNothing) {
    world.installed->install({"org.example.Editor", "Editor", "/apps/editor.desktop"});
    page->manageButton()->click();
    ASSERT_NE(page->chooser(), nullptr);
    page->chooser()->reject();
    EXPECT_FALSE(view->state().get().isChoosingApplication);
    EXPECT_TRUE(world.store->stringList(PreferenceKey::snapshotExcludedAppBundleIDs)
                    .value_or(std::vector<std::string>{})
                    .empty());
    // It can be opened again.
    page->manageButton()->click();
    EXPECT_NE(page->chooser(), nullptr);
}

// Row 0 records the showMainWindow shortcut, as the final check against the controller shows.
TEST_F(QtSettingsPageTest, TheRecorderRecordsCancelsClearsAndShowsARefusal) {
    auto* recorder = page->recorder(0);
    EXPECT_EQ(recorderText(0), QStringLiteral("Record Shortcut"));
    recorder->click();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorderText(0), QStringLiteral("Type a shortcut"));
    // A modifier alone is not a combination yet.
    auto shift = keyPress(Qt::Key_Shift, 50, Qt::ShiftModifier);
    QApplication::sendEvent(recorder, &shift);
    EXPECT_TRUE(recorder->isRecording());
    auto f5 = keyPress(Qt::Key_F5, kF5, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(recorder, &f5);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorderText(0), QStringLiteral("Ctrl+Shift+F5"));

    // Escape cancels and keeps what was recorded.
    recorder->click();
    auto escape = keyPress(Qt::Key_Escape, kEscape);
    QApplication::sendEvent(recorder, &escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorderText(0), QStringLiteral("Ctrl+Shift+F5"));

    // A combination another program holds is refused with its message; the old one stays.
    hotkeys->holdByOtherClient({kP, ModifierFlag::control | ModifierFlag::alt});
    recorder->click();
    auto held = keyPress(Qt::Key_P, kP, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(recorder, &held);
    EXPECT_EQ(recorderText(0), QStringLiteral("Ctrl+Shift+F5"));
    EXPECT_FALSE(page->shortcutMessage(0)->isHidden());
    EXPECT_TRUE(page->shortcutMessage(0)->text().contains(QStringLiteral("Another application")))
        << page->shortcutMessage(0)->text().toStdString();

    // Backspace clears.
    recorder->click();
    // Backspace during recording clears the row's text and removes the shortcut from the
    // controller.
    auto backspace = keyPress(Qt::Key_Backspace, kBackspace);
    QApplication::sendEvent(recorder, &backspace);
    EXPECT_EQ(recorderText(0), QStringLiteral("Record Shortcut"));
    EXPECT_FALSE(controller->shortcut(ShortcutName::showMainWindow).has_value());
}

// Each case sets both grants, then calls shown() so the view reads them again; rows 1 and 2 are
// enabled only when both are granted.
TEST_F(QtSettingsPageTest, ThePickerRowsAreDisabledWithoutThePermissions) {
    struct Case {
        bool screenRecording;
        bool accessibility;
        bool enabled;
    };
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        world.permissions->setScreenRecordingGranted(c.screenRecording);
        world.permissions->setAccessibilityGranted(c.accessibility);
        view->shown();
        EXPECT_TRUE(page->recorder(0)->isEnabled()) << "the first row is always active";
        for (std::size_t row : {1U, 2U}) {
            EXPECT_EQ(page->recorder(row)->isEnabled(), c.enabled) << row;
            // Clicking a disabled row must not start recording; cancelRecording resets any
            // recording so the next row and case start idle.
            page->recorder(row)->click();
            EXPECT_EQ(page->recorder(row)->isRecording(), c.enabled) << row;
            shortcuts->cancelRecording();
        }
    }
}

// With a null update checker there is no feed, so the updates button hides and the note shows the
// view's text.
TEST(QtAboutPageTest, WithoutAFeedTheNoteShowsAndTheLinksOpen) {
    auto store = std::make_shared<InMemoryPreferencesStore>();
    auto opener = std::make_shared<sim::SimUrlOpener>();
    auto view = std::make_shared<AboutView>(
        AboutView::Dependencies{.bundleInfo = std::make_shared<sim::SimBundleInfo>(),
                                .updates = std::make_shared<AboutUpdateSettings>(store, nullptr),
                                .translator = std::make_shared<sim::SimTranslator>(),
                                .analytics = nullptr,
                                .urlOpener = opener,
                                .makerLinks = {"https://example.org", "help@example.org"},
                                .defaultCenter = nullptr});
    QtAboutPage page(view);
    const auto state = view->state().get();
    EXPECT_TRUE(page.updatesButton()->isHidden());
    EXPECT_FALSE(page.updatesNote()->isHidden());
    EXPECT_EQ(page.updatesNote()->text().toStdString(), state.updatesNote);
    EXPECT_TRUE(page.versionLabel()->text().startsWith(QString::fromStdString(state.versionText)));
    ASSERT_EQ(page.links().size(), state.links.size());
    ASSERT_FALSE(page.links().empty());
    // Clicking the last link must hand exactly that link's URL to the opener.
    page.links().back()->click();
    EXPECT_EQ(opener->opened(), (std::vector<std::string>{state.links.back().url}));
}

TEST(QtAboutPageTest, WithAFeedTheUpdatesMenuOpensAndItsSwitchesReachTheSettings) {
    // Counts interactive update checks; background checks do nothing.
    class NoChecks final : public UpdateChecker {
      public:
        void checkForUpdates() override { ++interactive; }
        void checkForUpdatesInBackground() override {}
        int interactive = 0;
    };
    auto store = std::make_shared<InMemoryPreferencesStore>();
    auto checker = std::make_shared<NoChecks>();
    auto updates = std::make_shared<AboutUpdateSettings>(store, checker);
    auto view = std::make_shared<AboutView>(
        AboutView::Dependencies{.bundleInfo = std::make_shared<sim::SimBundleInfo>(),
                                .updates = updates,
                                .translator = std::make_shared<sim::SimTranslator>(),
                                .analytics = nullptr,
                                .urlOpener = nullptr,
                                .makerLinks = {},
                                .defaultCenter = nullptr});
    QtAboutPage page(view);
    EXPECT_FALSE(page.updatesButton()->isHidden());
    EXPECT_TRUE(page.updatesNote()->isHidden());
    EXPECT_TRUE(page.updateMenu()->isHidden());

    page.updatesButton()->click();
    EXPECT_FALSE(page.updateMenu()->isHidden());
    EXPECT_EQ(page.autoDownloadSwitch()->isChecked(), updates->automaticallyDownloadsUpdates());
    // Turning downloads on turns checks on too, and both switches show it.
    page.autoCheckSwitch()->setChecked(true);
    page.autoCheckSwitch()->click();
    EXPECT_FALSE(updates->automaticallyChecksForUpdates());
    page.autoDownloadSwitch()->setChecked(false);
    // Turning downloads on also turns automatic checks on, and the check switch is redrawn to
    // match.
    page.autoDownloadSwitch()->click();
    EXPECT_TRUE(updates->automaticallyDownloadsUpdates());
    EXPECT_TRUE(updates->automaticallyChecksForUpdates());
    EXPECT_TRUE(page.autoCheckSwitch()->isChecked());

    // A second click on the updates button hides the menu again.
    page.updatesButton()->click();
    EXPECT_TRUE(page.updateMenu()->isHidden());
}

TEST(QtPermissionPageTest, MissingGrantsShowTheirButtonAndGrantedOnesNone) {
    auto runtime = ManualDispatchRuntime::make();
    auto center = std::make_shared<NotificationCenter>();
    auto permissions = std::make_shared<sim::SimPermissions>();
    permissions->setScreenRecordingGranted(true);
    permissions->setAccessibilityGranted(false);
    auto view = PermissionView::create(
        {.permissionManager = std::make_shared<PermissionManager>(permissions),
         .translator = std::make_shared<sim::SimTranslator>(),
         .defaultCenter = center,
         .analytics = nullptr,
         .urlOpener = nullptr,
         .makerLinks = {}},
        *runtime);
    // The static cast assumes the page that makePermissionPage returns is a QtPermissionPage;
    // items 0 and 1 correspond to screen recording and accessibility as granted above.
    std::unique_ptr<QWidget> page(makePermissionPage(view, nullptr));
    view->shown();
    auto* drawn = static_cast<QtPermissionPage*>(page.get());
    ASSERT_EQ(drawn->items().size(), 2U);
    EXPECT_TRUE(drawn->items()[0].button->isHidden()) << "granted: no button";
    EXPECT_FALSE(drawn->items()[1].button->isHidden());
    EXPECT_FALSE(drawn->items()[1].guide->text().isEmpty());

    // Granted elsewhere, then the application comes back: the item turns granted.
    permissions->setAccessibilityGranted(true);
    // shown() reads the permissions again; the newly granted item hides both its button and its
    // guide.
    view->shown();
    EXPECT_TRUE(drawn->items()[1].button->isHidden());
    EXPECT_TRUE(drawn->items()[1].guide->isHidden());
}

}  // namespace
}  // namespace tovalo::qt
