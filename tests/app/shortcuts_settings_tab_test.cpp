// The settings screen's shortcuts tab over the real shortcut controller and simulated hot keys.

#include "app/shortcuts_settings_tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/global_shortcuts.h"
#include "app/shortcut_display_text.h"
#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_keyboard_layout.h"
#include "platform/sim/sim_permissions.h"
#include "platform/sim/sim_translator.h"

namespace tovalo {
namespace {

// Key codes the simulated keyboard layout names as their constants say: the display text test
// expects kF5 to show as "F5" and kA as "A".
constexpr KeyCode kF5 = 71;
constexpr KeyCode kA = 38;
constexpr KeyCode kP = 33;
// While recording, kEscape cancels without touching the stored shortcut and kBackspace clears it,
// as the first tab test shows.
constexpr KeyCode kEscape = 9;
constexpr KeyCode kBackspace = 22;
const KeyCombination kCtrlShiftF5{kF5, ModifierFlag::control | ModifierFlag::shift};
const KeyCombination kSuperA{kA, static_cast<ModifierFlags>(ModifierFlag::super)};
const KeyCombination kCtrlAltP{kP, ModifierFlag::control | ModifierFlag::alt};

// Builds a real ShortcutController over an in-memory preferences store and simulated hot keys,
// then the tab on top of it; the tests read rows 0, 1 and 2 as showMainWindow,
// startWindowSelection and toggleWindowUnderMouse, the order registered below.
class ShortcutsSettingsTabTest : public ::testing::Test {
  protected:
    ShortcutsSettingsTabTest() {
        for (const char* name : {ShortcutName::showMainWindow, ShortcutName::startWindowSelection,
                                 ShortcutName::toggleWindowUnderMouse}) {
            // Registered with empty actions: only the stored combinations and grabs matter to
            // these tests.
            shortcuts->registerShortcut(name, [] {});
        }
        // Checks the simulated permissions once up front; the permission test calls it again after
        // each change to the simulated accessibility grant.
        manager->checkPermissions();
    }

    // Reads a fresh copy of one row from the tab's current state, so a check made after an action
    // sees its result; at() throws for an index past the rows.
    ShortcutRowState row(std::size_t index) const { return tab->state().get().rows.at(index); }
    // One key press while recording; the tests then check whether it was stored, refused or
    // cleared the shortcut.
    void recordOn(const char* name, const KeyCombination& combination) {
        tab->startRecording(name);
        tab->keyPressed(combination);
    }

    const std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    const std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    // The store keeps center's raw pointer, so center is declared above it and, members being
    // destroyed in reverse order, outlives it.
    const std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(center.get());
    const std::shared_ptr<sim::SimHotkeys> hotkeys = std::make_shared<sim::SimHotkeys>();
    // Members are built in declaration order, so the runtime, store, center and hot keys read here
    // all come above it.
    const std::shared_ptr<ShortcutController> shortcuts =
        ShortcutController::create({.runtime = runtime,
                                    .preferences = store,
                                    .defaultCenter = center,
                                    .hotkeys = hotkeys,
                                    .shortcutsChanged = {}});
    const std::shared_ptr<sim::SimPermissions> permissions =
        std::make_shared<sim::SimPermissions>();
    const std::shared_ptr<PermissionManager> manager =
        std::make_shared<PermissionManager>(permissions);
    const std::shared_ptr<sim::SimKeyboardLayout> layout =
        std::make_shared<sim::SimKeyboardLayout>();
    // Declared last because create reads shortcuts, manager and layout, which must already be
    // built.
    std::shared_ptr<ShortcutsSettingsTab> tab =
        ShortcutsSettingsTab::create({.shortcuts = shortcuts,
                                      .permissionManager = manager,
                                      .translator = std::make_shared<sim::SimTranslator>(),
                                      .keyboardLayout = layout});
};

// Ctrl, Alt, Shift and Super come in that order whatever flags are set, then the key's name from
// the layout, or "#" and the code when the layout has no name for it.
TEST(ShortcutDisplayTextTest, ModifiersComeInTheLinuxOrderBeforeTheKeyName) {
    sim::SimKeyboardLayout layout;
    const ModifierFlags all =
        ModifierFlag::super | ModifierFlag::shift | ModifierFlag::alt | ModifierFlag::control;
    struct Case {
        KeyCombination combination;
        const char* text;
    };
    const std::vector<Case> cases = {
        {kCtrlShiftF5, "Ctrl+Shift+F5"},
        {{kA, all}, "Ctrl+Alt+Shift+Super+A"},  // letters in upper case
        {{65, static_cast<ModifierFlags>(ModifierFlag::super)}, "Super+Space"},
        {{36, static_cast<ModifierFlags>(ModifierFlag::control)}, "Ctrl+Return"},
        {{67, 0}, "F1"},
        {{254, static_cast<ModifierFlags>(ModifierFlag::alt)}, "Alt+#254"},  // types nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortcutDisplayText(c.combination, &layout), c.text) << c.text;
    }
    EXPECT_EQ(shortcutDisplayText(kSuperA, nullptr), "Super+#38") << "no layout: its code";
}

TEST_F(ShortcutsSettingsTabTest, RecordingStoresGrabsAndShowsTheCombination) {
    EXPECT_EQ(row(0).shortcutText, "");
    recordOn(ShortcutName::showMainWindow, kCtrlShiftF5);
    EXPECT_EQ(row(0).shortcutText, "Ctrl+Shift+F5");
    EXPECT_FALSE(row(0).isRecording);
    // A stored combination is grabbed with the simulated hot keys, and the controller reports the
    // same combination back.
    EXPECT_TRUE(hotkeys->isGrabbed(kCtrlShiftF5));
    EXPECT_EQ(shortcuts->shortcut(ShortcutName::showMainWindow), kCtrlShiftF5);

    tab->startRecording(ShortcutName::showMainWindow);
    EXPECT_TRUE(row(0).isRecording);
    tab->keyPressed({kEscape, 0});  // cancels, keeps the shortcut
    EXPECT_FALSE(row(0).isRecording);
    EXPECT_EQ(row(0).shortcutText, "Ctrl+Shift+F5");

    recordOn(ShortcutName::showMainWindow, {kBackspace, 0});  // clears
    EXPECT_EQ(row(0).shortcutText, "");
    // Clearing releases the grab as well as emptying the row.
    EXPECT_FALSE(hotkeys->isGrabbed(kCtrlShiftF5));
}

TEST_F(ShortcutsSettingsTabTest, ACombinationHeldElsewhereIsRefusedVisiblyAndTheOldOneStays) {
    recordOn(ShortcutName::startWindowSelection, kSuperA);
    // The simulated hot keys treat this combination as held by another client, so the tab's grab
    // of it fails.
    hotkeys->holdByOtherClient(kCtrlAltP);
    recordOn(ShortcutName::startWindowSelection, kCtrlAltP);
    EXPECT_EQ(row(1).shortcutText, "Super+A");
    EXPECT_TRUE(hotkeys->isGrabbed(kSuperA)) << "the previous combination is grabbed again";
    EXPECT_EQ(shortcuts->shortcut(ShortcutName::startWindowSelection), kSuperA);
    EXPECT_NE(row(1).message.find("Another application"), std::string::npos) << row(1).message;
    // The refusal message goes only to the row that was being recorded.
    EXPECT_TRUE(row(0).message.empty());

    // Used by another row of ours: refused, naming that row.
    recordOn(ShortcutName::toggleWindowUnderMouse, kSuperA);
    // The duplicate is refused before it is stored: row 2 stays empty and the message names the
    // holding row by its shown title.
    EXPECT_EQ(row(2).shortcutText, "");
    EXPECT_EQ(row(2).message, "Already used by “Select Window to Pin”.");

    recordOn(ShortcutName::startWindowSelection, kCtrlShiftF5);  // a good one clears the message
    EXPECT_TRUE(row(1).message.empty());
    EXPECT_EQ(row(1).shortcutText, "Ctrl+Shift+F5");
}

TEST_F(ShortcutsSettingsTabTest, RowsThatNeedThePermissionsAreDisabledWithoutThem) {
    // Recording starts before the grant is revoked, so the test can see the revocation stop it.
    tab->startRecording(ShortcutName::toggleWindowUnderMouse);
    permissions->setAccessibilityGranted(false);
    manager->checkPermissions();
    // Row 0, showing the main window, stays enabled without the accessibility grant, while rows 1
    // and 2 are dimmed to half opacity.
    EXPECT_TRUE(row(0).isEnabled);
    for (std::size_t index : {1u, 2u}) {
        EXPECT_FALSE(row(index).isEnabled) << index;
        EXPECT_DOUBLE_EQ(row(index).opacity, 0.5) << index;
    }
    EXPECT_FALSE(row(2).isRecording) << "a row disabled while recording stops";
    // A disabled row takes no recording: the key press afterwards stores nothing.
    tab->startRecording(ShortcutName::startWindowSelection);
    tab->keyPressed(kSuperA);
    EXPECT_FALSE(shortcuts->shortcut(ShortcutName::startWindowSelection).has_value());

    // Restoring the grant and checking again re-enables the rows at full opacity.
    permissions->setAccessibilityGranted(true);
    manager->checkPermissions();
    EXPECT_TRUE(row(2).isEnabled);
    EXPECT_DOUBLE_EQ(row(2).opacity, 1.0);
}

}  // namespace
}  // namespace tovalo
