// The status menu, the global shortcuts and the pinning commands as the composition root builds
// them over the simulated desktop: a recorded shortcut grabbed at launch opens the picker, the
// window list pins and unpins, and "Unpin/Restore All Windows" round-trips.

#include <gtest/gtest.h>

#include "app/app_harness.h"
#include "app/stored_shortcut.h"

namespace tovalo {
namespace {

// Written to the preferences before launch, so the shell has to find and grab them in storage at
// startup.
constexpr KeyCombination kControlShiftF5{71, ModifierFlag::control | ModifierFlag::shift};
constexpr KeyCombination kSuperA{38, static_cast<ModifierFlags>(ModifierFlag::super)};

class ShellScenarioTest : public ::testing::Test {
  protected:
    ShellScenarioTest() {
        app.realShell = true;
        // Everything is stored and opened before app.launch(), so launch finds both shortcuts and
        // the Notes window already in place.
        app.store->setString(shortcutPreferenceKey("startWindowSelection"),
                             formatShortcut(kControlShiftF5));
        app.store->setString(shortcutPreferenceKey("toggleWindowUnderMouse"),
                             formatShortcut(kSuperA));
        editor = app.desktop->launchApp("org.example.Editor", "Editor");
        notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
        app.launch();
    }
    // Placements queued 0.1 s after a pin hold the runtime; they run before the graph goes.
    ~ShellScenarioTest() override { app.runtime->advanceBy(seconds(1)); }

    bool isPinned() const { return app.root->pinnedWindowManager()->isPinned(notes); }
    // Opens the menu and lets its content refresh arrive.
    void openMenu() {
        app.statusMenu->open();
        app.runtime->runUntilIdle();
    }
    // Looks up the Editor — Notes entry in the Window List submenu, or returns null so a test can
    // ASSERT_NE first; tests look it up again after each step instead of keeping the pointer.
    const StatusMenuItem* notesItem() const {
        const StatusMenuItem* list = app.statusMenu->findItem("Window List");
        if (list == nullptr || list->submenu == nullptr) {
            return nullptr;
        }
        for (const auto& item : list->submenu->items) {
            if (item.title == "Editor — Notes") {
                return &item;
            }
        }
        return nullptr;
    }

    AppHarness app;
    std::shared_ptr<sim::SimRunningApplication> editor;
    WindowID notes = 0;
};

TEST_F(ShellScenarioTest, TheRecordedSelectionShortcutOpensThePickerAndItsChoiceIsPinned) {
    EXPECT_TRUE(app.statusMenu->isVisible());
    ASSERT_TRUE(app.hotkeys->isGrabbed(kControlShiftF5));
    ASSERT_TRUE(app.hotkeys->release(kControlShiftF5));
    // The release only starts the command; the picker is open after the queued work has run.
    app.runtime->runUntilIdle();
    ASSERT_TRUE(app.picker->isSelecting());

    // The window and display passed to the picker are taken from the content the provider holds,
    // so their ids match the ones the manager sees.
    const auto content = app.root->captureContextProvider()->currentContent();
    ASSERT_TRUE(content.has_value());
    SCWindow window;
    for (const auto& candidate : content->windows) {
        if (candidate.windowID == notes) {
            window = candidate;
        }
    }
    ASSERT_EQ(window.windowID, notes);
    app.picker->choose(SelectionPin{window, content->displays.front()});
    EXPECT_TRUE(isPinned());

    // The menu shows the recorded shortcut on the picker item.
    EXPECT_EQ(app.statusMenu->findItem("Select Window to Pin")->keyEquivalent.key, "\xEF\x9C\x88");
}

TEST_F(ShellScenarioTest, TheWindowListPinsAndUnpinsAndTheToggleRoundTrips) {
    openMenu();
    ASSERT_NE(notesItem(), nullptr);
    ASSERT_TRUE(app.statusMenu->choose(notesItem()->id));
    app.runtime->runUntilIdle();
    EXPECT_TRUE(isPinned());
    // A pinned entry gains a tab and a mark after its title.
    EXPECT_EQ(notesItem()->text(), "Editor — Notes\t\xE2\x9C\x93");

    ASSERT_TRUE(app.statusMenu->choose(StatusMenuController::togglePinnedItemID));
    app.runtime->runUntilIdle();
    EXPECT_FALSE(isPinned());
    // Releasing the combination stored under toggleWindowUnderMouse brings the pin back, after the
    // menu's toggle removed it.
    ASSERT_TRUE(app.hotkeys->release(kSuperA));
    app.runtime->runUntilIdle();
    EXPECT_TRUE(isPinned());

    // Reopened so that the entry is rebuilt with its pinned state before it is chosen again to
    // unpin.
    openMenu();
    ASSERT_TRUE(app.statusMenu->choose(notesItem()->id));
    app.runtime->runUntilIdle();
    EXPECT_FALSE(isPinned());
}

TEST_F(ShellScenarioTest, WithoutAWindowManagerNothingPinsFromAnyPath) {
    app.permissions->setAccessibilityGranted(false);
    // Both releases still succeed because the grabs stay in place; it is the commands behind them
    // that do nothing.
    ASSERT_TRUE(app.hotkeys->release(kControlShiftF5));
    ASSERT_TRUE(app.hotkeys->release(kSuperA));
    openMenu();
    app.runtime->runUntilIdle();

    EXPECT_FALSE(app.picker->isSelecting());
    EXPECT_FALSE(app.statusMenu->findItem("Select Window to Pin")->enabled);
    ASSERT_NE(notesItem(), nullptr);
    EXPECT_FALSE(notesItem()->enabled);
    // Choosing a disabled item is refused and returns false.
    EXPECT_FALSE(app.statusMenu->choose(notesItem()->id));
    EXPECT_FALSE(isPinned());
}

TEST_F(ShellScenarioTest, ClearingTheShortcutReleasesTheGrabAndClearsTheMenuKey) {
    app.root->shortcutController()->setShortcut("startWindowSelection", std::nullopt);
    app.runtime->runUntilIdle();
    EXPECT_FALSE(app.hotkeys->isGrabbed(kControlShiftF5));
    // An empty MenuKeyEquivalent means the item shows no key.
    EXPECT_EQ(app.statusMenu->findItem("Select Window to Pin")->keyEquivalent, MenuKeyEquivalent{});
}

}  // namespace
}  // namespace tovalo
