/*
 * Tests that toggling all windows unpins every pinned window into a history of window, display and
 * overlay state, and that toggling again with nothing pinned restores them from that history. The
 * fixture opens three editor windows across two displays in a PinningWorld driven by a manual
 * dispatch runtime, and caches the shareable content the restore looks windows and displays up in.
 * Each toggle is followed by runUntilIdle so queued work has finished before anything is checked.
 * The cases cover a window closed in between, a hand pin replacing the history, missing history or
 * content, and a display that has gone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "pinning/pinning_world.h"

namespace tovalo {
namespace {

// Three distinct overlay states, so each restored window can be matched to the state it had. The
// second one leaves its optional first field empty.
const PinnedOverlayState kDimmedClickTopLeft{0.4, OverlayActivationMode::click,
                                             OverlayButtonPosition::topLeading};
const PinnedOverlayState kOpaqueNoneBottomRight{std::nullopt, OverlayActivationMode::none,
                                                OverlayButtonPosition::bottomTrailing};
const PinnedOverlayState kFaintHoverBottomLeft{0.25, OverlayActivationMode::hover,
                                               OverlayButtonPosition::bottomLeading};

// Three editor windows on a desktop with two displays side by side; the third window sits on
// the second display. The cached content lists both displays and all three windows.
class WindowHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The second display spans x 1440 to 2720. The Log window, opened at x 1600, therefore
        // lies on it.
        secondDisplayID = world.desktop->addDisplay(Rect{1440, 0, 1280, 800});
        notes = world.openEditorWindow("Notes", Rect{100, 100, 800, 600});
        draft = world.openEditorWindow("Draft", Rect{300, 200, 500, 400});
        log = world.openEditorWindow("Log", Rect{1600, 100, 600, 400});
        primary = world.primaryDisplay();
        second = world.describeDisplay(secondDisplayID);
        // This must run after every window is open, since it snapshots only the windows that exist
        // at the time.
        cacheContent();
    }
    // Drains work queued by the last toggle, so nothing is still pending when the fixture's
    // members are destroyed.
    void TearDown() override { runtime->runUntilIdle(); }

    // The provider's cache as a refresh would leave it now.
    void cacheContent() {
        FilteredShareableContent content;
        for (const auto& display : world.desktop->displays()) {
            content.displays.push_back(world.describeDisplay(display.displayID));
        }
        for (WindowID windowID : {notes.windowID, draft.windowID, log.windowID}) {
            // A closed window is left out, so calling this after closeWindow mirrors a refresh
            // that no longer lists it.
            if (world.desktop->window(windowID)) {
                content.windows.push_back(world.describeWindow(windowID));
            }
        }
        // Replaces the whole cache. Tests also reset or reassign world.content to make it missing
        // or different.
        world.content = content;
    }

    void pinAllThree() {
        // Pins in a fixed order, and the expected history and pinnedIDs vectors are written in
        // this same order.
        manager().present(notes, primary, kDimmedClickTopLeft);
        manager().present(draft, primary, kOpaqueNoneBottomRight);
        manager().present(log, second, kFaintHoverBottomLeft);
    }

    std::vector<WindowID> pinnedIDs() {
        std::vector<WindowID> ids;
        // The expected vectors rely on this iteration order matching the order the windows were
        // pinned in.
        for (const auto& [windowID, entry] : manager().pinnedWindows().get()) {
            ids.push_back(windowID);
        }
        return ids;
    }

    PinnedWindowManager& manager() { return *world.manager; }

    // Declared before world because members initialise in declaration order, and world is built
    // from the runtime.
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    PinningWorld world{runtime};
    DisplayID secondDisplayID = 0;
    SCWindow notes, draft, log;
    SCDisplay primary, second;
};

using Entry = WindowHistoryManager::Entry;

TEST_F(WindowHistoryTest, ToggleUnpinsAllAndRestoresEachWithItsDisplayAndOverlaySettings) {
    pinAllThree();

    // With windows pinned, the toggle unpins them all and records one history entry per window.
    manager().toggleAllWindows();
    runtime->runUntilIdle();

    EXPECT_TRUE(manager().pinnedWindows().get().empty());
    EXPECT_EQ(manager().history().previousEntries().get(),
              (std::vector<Entry>{{notes.windowID, primary.displayID, kDimmedClickTopLeft},
                                  {draft.windowID, primary.displayID, kOpaqueNoneBottomRight},
                                  {log.windowID, second.displayID, kFaintHoverBottomLeft}}));

    // With nothing pinned, the same call restores from the history instead.
    manager().toggleAllWindows();
    runtime->runUntilIdle();

    EXPECT_EQ(pinnedIDs(), (std::vector<WindowID>{notes.windowID, draft.windowID, log.windowID}));
    EXPECT_EQ(manager().overlayStates().at(notes.windowID), kDimmedClickTopLeft);
    EXPECT_EQ(manager().overlayStates().at(draft.windowID), kOpaqueNoneBottomRight);
    EXPECT_EQ(manager().overlayStates().at(log.windowID), kFaintHoverBottomLeft);
    // The restored overlay was created with the saved state as its initial state, not with a
    // default one.
    EXPECT_EQ(world.contentOf(log.windowID)->initialOverlayState, kFaintHoverBottomLeft);
    EXPECT_EQ(manager().pinnedWindows().get().at(log.windowID).display, second);
    EXPECT_EQ(manager().pinnedWindows().get().at(notes.windowID).display, primary);
    // The history stays for another restore.
    EXPECT_EQ(manager().history().previousEntries().get().size(), 3u);
}

TEST_F(WindowHistoryTest, AWindowClosedSinceTheUnpinIsSkipped) {
    pinAllThree();
    manager().toggleAllWindows();
    runtime->runUntilIdle();

    // ASSERT, because the expected list below is only right if the close worked.
    ASSERT_TRUE(world.desktop->closeWindow(draft.windowID));
    // Refreshes the cache without Draft, so the restore cannot find that window and skips its
    // history entry.
    cacheContent();
    manager().toggleAllWindows();
    runtime->runUntilIdle();

    EXPECT_EQ(pinnedIDs(), (std::vector<WindowID>{notes.windowID, log.windowID}));
}

TEST_F(WindowHistoryTest, PinningByHandAfterAnUnpinAllMakesTheNextToggleReplaceTheHistory) {
    pinAllThree();
    manager().toggleAllWindows();
    runtime->runUntilIdle();

    // A hand pin without overlay state. The next toggle sees one pinned window, so it unpins it
    // and replaces the history with just that entry, whose state is nullopt.
    manager().present(draft, primary);
    manager().toggleAllWindows();
    runtime->runUntilIdle();

    EXPECT_TRUE(manager().pinnedWindows().get().empty());
    EXPECT_EQ(manager().history().previousEntries().get(),
              (std::vector<Entry>{{draft.windowID, primary.displayID, std::nullopt}}));

    manager().toggleAllWindows();
    runtime->runUntilIdle();
    EXPECT_EQ(pinnedIDs(), (std::vector<WindowID>{draft.windowID}));
}

TEST_F(WindowHistoryTest, RestoreDoesNothingWithoutHistoryOrWithoutCachedContent) {
    // Nothing is pinned and there is no history, so the toggle changes nothing.
    manager().toggleAllWindows();
    runtime->runUntilIdle();
    EXPECT_TRUE(manager().pinnedWindows().get().empty());
    EXPECT_TRUE(manager().history().previousEntries().get().empty());

    pinAllThree();
    manager().toggleAllWindows();
    runtime->runUntilIdle();
    // With no cached content the restore cannot resolve any window. It pins nothing and keeps all
    // three history entries.
    world.content.reset();
    manager().toggleAllWindows();
    runtime->runUntilIdle();
    EXPECT_TRUE(manager().pinnedWindows().get().empty());
    EXPECT_EQ(manager().history().previousEntries().get().size(), 3u);
}

TEST_F(WindowHistoryTest, ARestoredWindowWhoseDisplayIsGoneLandsOnTheDisplayItIntersects) {
    manager().present(log, second, kFaintHoverBottomLeft);
    manager().toggleAllWindows();
    runtime->runUntilIdle();

    // The second display is unplugged and the window moved back onto the primary one.
    world.desktop->moveWindow(log.windowID, -1400, 0);
    FilteredShareableContent content;
    // Only the primary display is listed, so the saved second display's ID cannot be found and the
    // display must be chosen by intersection.
    content.displays = {primary};
    content.windows = {world.describeWindow(log.windowID)};
    world.content = content;
    manager().toggleAllWindows();
    runtime->runUntilIdle();

    ASSERT_EQ(pinnedIDs(), (std::vector<WindowID>{log.windowID}));
    EXPECT_EQ(manager().pinnedWindows().get().at(log.windowID).display, primary);
}

}  // namespace
}  // namespace tovalo
