// The stored form of global shortcuts, their key equivalents in menus, and the controller that
// grabs them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shortcut_controller.h"
#include "app/shortcut_key_equivalent.h"
#include "app/stored_shortcut.h"
#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_keyboard_layout.h"

namespace tovalo {
namespace {

constexpr KeyCode kF5 = 71;
constexpr KeyCode kA = 38;
// Used both to build expected combinations and, in the stored form, as "shift+control".
const ModifierFlags kControlShift = ModifierFlag::control | ModifierFlag::shift;

struct ParseCase {
    const char* text;
    std::optional<KeyCombination> expected;
};

TEST(StoredShortcutTest, ParsesItsOwnFormAndReadsAnythingElseAsNoShortcut) {
    const ModifierFlags all =
        ModifierFlag::shift | ModifierFlag::control | ModifierFlag::alt | ModifierFlag::super;
    // From these cases the stored form is: modifiers lowercase and at most once each, in the order
    // shift, control, alt, super, each followed by '+', then '#' and a decimal key code from 8 to
    // 255 with no leading zero, sign or spaces. So "#8" and "#255" parse, but "#7", "#256" and
    // "#071" do not.
    const ParseCase cases[] = {
        {"control+shift+#71", std::nullopt},  // wrong order
        {"shift+control+#71", KeyCombination{kF5, kControlShift}},
        {"#67", KeyCombination{67, 0}},
        {"shift+control+alt+super+#255", KeyCombination{255, all}},
        {"super+#8", KeyCombination{8, static_cast<ModifierFlags>(ModifierFlag::super)}},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#7", std::nullopt},
        {"#256", std::nullopt},
        {"#99999999999999999999", std::nullopt},
        {"#-5", std::nullopt},
        {"#38x", std::nullopt},
        // Found by fuzzing: leading zeros read as the key, so "#071" was kept in place of "#71".
        {"#071", std::nullopt},
        {"#0038", std::nullopt},
        {"# 38", std::nullopt},
        {"38", std::nullopt},
        {"shift+shift+#38", std::nullopt},
        {"Shift+#38", std::nullopt},
        {"meta+#38", std::nullopt},
        {"shift+", std::nullopt},
        {"+#38", std::nullopt},
        {"shift+#38+", std::nullopt},
        {"shift + #38", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseShortcut(text), expected);
    }
}

TEST(StoredShortcutTest, FormattingReadsBackAndAStoredValueOfAnotherTypeIsNone) {
    const KeyCombination combinations[] = {
        {kF5, kControlShift}, {kA, static_cast<ModifierFlags>(ModifierFlag::alt)}, {198, 0}};
    for (const auto& combination : combinations) {
        EXPECT_EQ(parseShortcut(formatShortcut(combination)), combination);
    }
    // Modifiers are written in the order the parser requires, shift before control.
    EXPECT_EQ(formatShortcut({kF5, kControlShift}), "shift+control+#71");

    InMemoryPreferencesStore store;
    // An int stored under the key is not read as a key code; only a string in the stored form
    // counts.
    store.setInt(shortcutPreferenceKey("startWindowSelection"), 71);
    EXPECT_EQ(storedShortcut(store, "startWindowSelection"), std::nullopt);
    store.setString(shortcutPreferenceKey("startWindowSelection"), "alt+#38");
    EXPECT_EQ(storedShortcut(store, "startWindowSelection"),
              (KeyCombination{kA, static_cast<ModifierFlags>(ModifierFlag::alt)}));
    // A name with nothing stored reads as no shortcut.
    EXPECT_EQ(storedShortcut(store, "showMainWindow"), std::nullopt);
}

struct EquivalentCase {
    KeyCode keyCode;
    const char* expected;
};

TEST(ShortcutKeyEquivalentTest, NamedKeysLayoutCharactersAndFunctionKeys) {
    sim::SimKeyboardLayout layout;
    layout.setCharacter(39, "\xD1\x8B");  // a Cyrillic layout's key: "ы"
    layout.setCharacter(40, "D");
    layout.setCharacter(41, "ab");
    // Letters come from the layout and are lowercased, so 'D' at 40 gives "d"; a layout entry of
    // more than one character gives no equivalent.
    const EquivalentCase cases[] = {
        {kA, "a"},
        {40, "d"},
        {39, "\xD1\x8B"},
        {41, ""},               // two characters, not a key with an equivalent
        {36, "\xE2\x86\xA9"},   // Return: its one-character glyph
        {65, " "},              // Space
        {67, "\xEF\x9C\x84"},   // F1: U+F704
        {kF5, "\xEF\x9C\x88"},  // F5: U+F708
        {96, "\xEF\x9C\x8F"},   // F12: U+F70F
        {198, "\xEF\x9C\x97"},  // F20: U+F717
        {146, ""},              // Help: a two-character glyph without an equivalent
        {250, ""},              // types nothing
    };
    for (const auto& [keyCode, expected] : cases) {
        SCOPED_TRACE(keyCode);
        EXPECT_EQ(keyEquivalent(keyCode, &layout), expected);
    }
    // Without a layout, character keys have no equivalent but function keys still do, and keyGlyph
    // spells F5 as text.
    EXPECT_EQ(keyEquivalent(kA, nullptr), "");
    EXPECT_EQ(keyEquivalent(kF5, nullptr), "\xEF\x9C\x88");
    EXPECT_EQ(keyGlyph(kF5, nullptr), "F5");
}

// The controller over simulated hot keys, with one handler per name counting its runs.
class ShortcutControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Change observation is set up before any handler is registered, so preference writes made
        // by the tests reach the controller.
        controller->observePreferenceChanges();
        for (const char* name :
             {ShortcutName::showMainWindow, ShortcutName::startWindowSelection}) {
            // name is captured by value, so each handler records its own name.
            controller->registerShortcut(name, [this, name] { runs.push_back(name); });
        }
    }
    void TearDown() override { runtime->runUntilIdle(); }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
    // The store posts its change notices to center, which is the center the controller listens on.
    std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(center.get());
    std::shared_ptr<sim::SimHotkeys> hotkeys = std::make_shared<sim::SimHotkeys>();
    int changes = 0;
    std::vector<std::string> runs;
    // shortcutsChanged only counts how often the controller reports a change.
    std::shared_ptr<ShortcutController> controller = ShortcutController::create({
        .runtime = runtime,
        .preferences = store,
        .defaultCenter = center,
        .hotkeys = hotkeys,
        .shortcutsChanged = [this] { ++changes; },
    });
};

TEST_F(ShortcutControllerTest, NothingIsGrabbedUntilAShortcutIsRecorded) {
    EXPECT_EQ(hotkeys->grabCount(), 0u);
    // Having handlers registered is not enough: no grab is made and no shortcut is reported
    // without a stored combination.
    EXPECT_EQ(controller->shortcut(ShortcutName::startWindowSelection), std::nullopt);
}

TEST_F(ShortcutControllerTest, ARecordedShortcutRunsItsHandlerOncePerRelease) {
    const KeyCombination f5{kF5, kControlShift};
    EXPECT_EQ(controller->setShortcut(ShortcutName::startWindowSelection, f5), std::nullopt);
    // The stored key is the name after a "globalShortcut." prefix, and the value is in the stored
    // form checked above.
    EXPECT_EQ(store->stringValue("globalShortcut.startWindowSelection"), "shift+control+#71");

    ASSERT_TRUE(hotkeys->release(f5));
    ASSERT_TRUE(hotkeys->release(f5));
    // Handlers run at each release without a drain; two releases give two runs.
    EXPECT_EQ(runs, (std::vector<std::string>{"startWindowSelection", "startWindowSelection"}));
    runtime->runUntilIdle();
    // At least one change is counted once the queued work has run.
    EXPECT_GE(changes, 1);
}

TEST_F(ShortcutControllerTest, ChangingOrClearingAShortcutMovesOrDropsTheGrab) {
    const KeyCombination f5{kF5, kControlShift};
    const KeyCombination superA{kA, static_cast<ModifierFlags>(ModifierFlag::super)};
    controller->setShortcut(ShortcutName::showMainWindow, f5);
    controller->setShortcut(ShortcutName::showMainWindow, superA);
    // Moving the shortcut to superA drops f5's grab.
    EXPECT_FALSE(hotkeys->isGrabbed(f5));
    EXPECT_TRUE(hotkeys->isGrabbed(superA));

    controller->setShortcut(ShortcutName::showMainWindow, std::nullopt);
    EXPECT_EQ(hotkeys->grabCount(), 0u);
    // Clearing removes the preference entirely rather than storing an empty value.
    EXPECT_FALSE(store->contains("globalShortcut.showMainWindow"));
    EXPECT_FALSE(hotkeys->release(superA));
    EXPECT_TRUE(runs.empty());
}

TEST_F(ShortcutControllerTest, AValueWrittenToThePreferencesIsPickedUpOnTheChangeNotice) {
    store->setString("globalShortcut.startWindowSelection", "alt+#38");
    // Written past the controller: nothing is grabbed until the change notice is delivered through
    // the runtime.
    EXPECT_EQ(hotkeys->grabCount(), 0u);
    runtime->runUntilIdle();
    EXPECT_TRUE(hotkeys->isGrabbed({kA, static_cast<ModifierFlags>(ModifierFlag::alt)}));
    // Exactly one change for this write.
    EXPECT_EQ(changes, 1);

    // Garbage drops the grab rather than keeping a stale one.
    store->setString("globalShortcut.startWindowSelection", "alt+#");
    runtime->runUntilIdle();
    // A value that fails to parse leaves no grab behind.
    EXPECT_EQ(hotkeys->grabCount(), 0u);
}

TEST_F(ShortcutControllerTest, ACombinationHeldByAnotherProgramIsReportedAndRetriedLater) {
    const KeyCombination f5{kF5, kControlShift};
    hotkeys->holdByOtherClient(f5);
    EXPECT_EQ(controller->setShortcut(ShortcutName::startWindowSelection, f5),
              HotkeyError::heldByAnotherClient);
    EXPECT_EQ(controller->registrationError(ShortcutName::startWindowSelection),
              HotkeyError::heldByAnotherClient);
    EXPECT_FALSE(hotkeys->isGrabbed(f5));
    // Still recorded: the user's choice stays, and the grab is tried again at the next change.
    EXPECT_EQ(controller->shortcut(ShortcutName::startWindowSelection), f5);

    hotkeys->setUnavailable(true);
    // With hot keys unavailable, setting a shortcut reports unavailable.
    EXPECT_EQ(controller->setShortcut(ShortcutName::showMainWindow, KeyCombination{kA, 0}),
              HotkeyError::unavailable);
}

TEST_F(ShortcutControllerTest, GrabsAreReleasedWithTheController) {
    controller->setShortcut(ShortcutName::showMainWindow, KeyCombination{kF5, kControlShift});
    // The fixture held the controller's only shown reference, so reset destroys it and its grabs
    // are released.
    controller.reset();
    EXPECT_EQ(hotkeys->grabCount(), 0u);
}

}  // namespace
}  // namespace tovalo
