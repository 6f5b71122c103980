// The real `tovalo` program on a private X desktop (Xvfb + openbox + real X clients + a private
// session bus): a window pinned through `tovalo ctl` is mirrored by an always-on-top overlay that
// covers its frame exactly, shows the source's own pixels, follows moves and resizes, hides while
// the source is minimised or on another desktop, and goes away when the source dies or is
// unpinned. Screenshots of every state are written to $TOVALO_E2E_SCREENSHOTS (default: the
// test's working folder) to be looked at.

#include "e2e/tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

TEST_F(TovaloDesktopTest, APinnedWindowIsMirroredOverItsFrameAndFollowsIt) {
    const xcb_window_t source = startXterm("60x12+80+90");
    ASSERT_NE(source, XCB_WINDOW_NONE);
    const auto list = ctl({"list"});
    EXPECT_NE(list.output.find(std::to_string(source)), std::string::npos) << list.output;

    ASSERT_EQ(ctl({"pin", std::to_string(source)}).exitCode, 0);
    ASSERT_TRUE(session_->waitUntil([&] { return overlayCovers(source); }, 10s))
        << describeOverlays(source);
    screenshot("1-pinned");

    // Covered by another window, the overlay still shows the source's own pixels.
    const pid_t clock = session_->spawn({"xclock", "-geometry", "300x300+200+120"});
    clients_.push_back(clock);
    ASSERT_NE(session_->waitForClientWindow(clock, 20s), XCB_WINDOW_NONE);
    ASSERT_TRUE(session_->waitUntil([&] { return mirrors(source); }, 10s))
        << "screen pixels over the frame differ from the source's own";
    screenshot("2-covered");

    // Moves and resizes are followed.
    ASSERT_EQ(session_->run({"xdotool", "windowmove", hex(source), "400", "300"}).exitCode, 0);
    EXPECT_TRUE(session_->waitUntil([&] { return mirrors(source); }, 10s))
        << "after a move: " << describeOverlays(source);
    // xterm rounds its size to whole character cells: wait for any change of the frame's size.
    const auto beforeResize = geometryOf(frameOf(source));
    ASSERT_EQ(session_->run({"xdotool", "windowsize", hex(source), "500", "260"}).exitCode, 0);
    EXPECT_TRUE(session_->waitUntil(
        [&] {
            const auto g = geometryOf(frameOf(source));
            return g && beforeResize &&
                   (g->width != beforeResize->width || g->height != beforeResize->height) &&
                   mirrors(source);
        },
        10s))
        << "after a resize: " << describeOverlays(source);
    screenshot("3-moved-and-resized");
}

TEST_F(TovaloDesktopTest, TheOverlayHidesWhileTheSourceIsMinimisedOrOnAnotherDesktop) {
    const xcb_window_t source = startXterm("50x10+120+140");
    ASSERT_NE(source, XCB_WINDOW_NONE);
    ASSERT_EQ(ctl({"pin", std::to_string(source)}).exitCode, 0);
    ASSERT_TRUE(session_->waitUntil([&] { return overlayCovers(source); }, 10s));

    ASSERT_EQ(session_->run({"xdotool", "windowminimize", hex(source)}).exitCode, 0);
    EXPECT_TRUE(session_->waitUntil([&] { return overlays().empty(); }, 10s))
        << "minimised: " << describeOverlays(source);
    screenshot("4-minimised");
    ASSERT_EQ(session_->run({"wmctrl", "-i", "-a", hex(source)}).exitCode, 0);
    EXPECT_TRUE(session_->waitUntil([&] { return overlayCovers(source); }, 10s))
        << "restored: " << describeOverlays(source);

    ASSERT_EQ(session_->run({"wmctrl", "-s", "1"}).exitCode, 0);
    EXPECT_TRUE(session_->waitUntil([&] { return overlays().empty(); }, 10s))
        << "desktop 1: " << describeOverlays(source);
    screenshot("5-other-desktop");
    ASSERT_EQ(session_->run({"wmctrl", "-s", "0"}).exitCode, 0);
    EXPECT_TRUE(session_->waitUntil([&] { return overlayCovers(source); }, 10s))
        << "desktop 0: " << describeOverlays(source);
    screenshot("6-back");
}

TEST_F(TovaloDesktopTest, ASourceThatDiesOrIsUnpinnedLeavesNoOverlay) {
    const xcb_window_t first = startXterm("40x8+60+60");
    const xcb_window_t second = startXterm("40x8+500+60");
    ASSERT_NE(first, XCB_WINDOW_NONE);
    ASSERT_NE(second, XCB_WINDOW_NONE);
    ASSERT_EQ(ctl({"pin", std::to_string(first)}).exitCode, 0);
    ASSERT_EQ(ctl({"pin", std::to_string(second)}).exitCode, 0);
    ASSERT_TRUE(session_->waitUntil([&] { return overlays().size() == 2; }, 10s));
    EXPECT_TRUE(session_->waitUntil([&] { return mirrors(first); }, 10s));
    screenshot("7-two-pinned");

    session_->terminate(pids_.front());
    EXPECT_TRUE(session_->waitUntil([&] { return overlayCovers(second); }, 10s));
    const auto status = ctl({"status"});
    EXPECT_NE(status.output.find("pinned: 1"), std::string::npos) << status.output;

    EXPECT_EQ(ctl({"unpin", std::to_string(second)}).exitCode, 0);
    EXPECT_TRUE(session_->waitUntil([&] { return overlays().empty(); }, 10s));
    EXPECT_EQ(ctl({"unpin", std::to_string(second)}).exitCode, 1);
    screenshot("8-unpinned");
}

}  // namespace
}  // namespace tovalo::testing
