#include "app/window_snapshot_page.h"

#include <gtest/gtest.h>

#include <map>

#include "app/app_harness.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_running_application.h"

namespace tovalo {
namespace {

using std::chrono::seconds;

// The page's screen built over the program's own instances: the pinned window's card shows the
// picture its live capture keeps, the other window a thumbnail of its own.
TEST(WindowSnapshotPageTest, TheScreenOverTheRootShowsCachedAndFreshPictures) {
    AppHarness app;
    app.realCapture = true;
    app.launch();
    auto editor = app.desktop->launchApp("org.example.Editor", "Editor");
    const Rect pinnedFrame{100, 100, 800, 600};
    const WindowID pinned = app.desktop->openWindow(editor, "Pinned", pinnedFrame);
    const WindowID other = app.desktop->openWindow(editor, "Other", Rect{200, 150, 400, 300});
    const auto display = app.desktop->displays().front();
    app.root->pinnedWindowManager()->present(
        SCWindow{pinned, pinnedFrame, "Pinned",
                 SCRunningApplication{"org.example.Editor", "Editor", editor->processIdentifier()},
                 true},
        SCDisplay{display.displayID, display.frame, 1440, 900});
    app.runtime->advanceBy(seconds(1));
    app.desktop->captureService().deliverFrame(pinned);
    app.runtime->advanceBy(seconds(1));
    ASSERT_EQ(app.root->pinnedWindowManager()->cachedSnapshots().count(pinned), 1u);

    auto view = makeWindowSnapshotView(*app.root);
    app.desktop->captureService().setFrameRate(10);
    view->appear();
    app.runtime->advanceBy(seconds(2));

    const auto state = view->state().get();
    ASSERT_FALSE(state.needsPermissions);
    std::map<WindowID, WindowSnapshotCardState> cards;
    for (const auto& card : state.cards) {
        cards.emplace(card.snapshot.windowID, card);
    }
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_TRUE(cards.at(pinned).isPinned);
    EXPECT_TRUE(cards.at(pinned).isSelected);
    // The overlay's own first frame, kept at a thumbnail's size; no thumbnail stream was opened.
    EXPECT_EQ(cards.at(pinned).snapshot.image->width(), 320u);
    EXPECT_EQ(cards.at(other).snapshot.image->width(), 320u);
    EXPECT_EQ(app.desktop->captureService().streamRecords(pinned).size(), 1u);

    view->disappear();
    view.reset();
    app.runtime->advanceBy(seconds(5));
    EXPECT_EQ(app.desktop->captureService().activeStreamCount(other), 0);
}

}  // namespace
}  // namespace tovalo
