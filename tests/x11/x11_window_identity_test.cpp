// One description of a window across the backend: the capture service's shareable content, the
// window server and the workspace name a window's application and place its frame alike, for a
// client-side-decorated window whose WM_CLASS is not its desktop-file id.

#include <future>

#include "platform/x11/x11_capture_service.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "x11_desktop_fixture.h"

namespace tovalo::x11::testing {
namespace {

class X11WindowIdentityTest : public X11DesktopTest {
  protected:
    // The window as the capture service lists it (all windows, as read on its thread).
    std::optional<SCWindow> shareableWindow(X11CaptureService& service, xcb_window_t window) {
        std::promise<ShareableContentResult> answer;
        service.getShareableContent(
            false, false, [&](ShareableContentResult result) { answer.set_value(result); });
        auto future = answer.get_future();
        if (future.wait_for(20s) != std::future_status::ready) {
            return std::nullopt;
        }
        const auto result = future.get();
        const auto* content = std::get_if<SCShareableContent>(&result);
        if (!content) {
            return std::nullopt;
        }
        for (const auto& candidate : content->windows) {
            if (candidate.windowID == window) {
                return candidate;
            }
        }
        return std::nullopt;
    }
};

TEST_F(X11WindowIdentityTest, ShareableContentWindowServerAndWorkspaceDescribeAWindowAlike) {
    const auto applications = installApplication(
        "org.example.Painter",
        "[Desktop Entry]\nType=Application\nName=Example Painter\nStartupWMClass=PainterClass\n");
    // Shadow margins left 7, right 9, top 5, bottom 11 around what the user sees.
    auto& painter =
        startPaintClient({"--class", "painter,PainterClass", "--frame-extents", "7,9,5,11",
                          "--size", "300x200", "--position", "200,150", "--title", "canvas"});
    ASSERT_NE(painter.window(), XCB_WINDOW_NONE);
    Error error;
    auto capture =
        X11CaptureService::create(session_->displayName(), runtime_, applications, &error);
    ASSERT_TRUE(capture) << error.description;
    X11WindowServer server(reader_, applications);
    X11Workspace workspace(reader_, applications);
    const auto frame = xwininfoFrame(painter.window());
    ASSERT_TRUE(frame);
    const Rect visible(frame->origin.x + 7, frame->origin.y + 5, frame->size.width - 16,
                       frame->size.height - 16);

    const auto shared = shareableWindow(*capture, painter.window());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->frame, visible);
    EXPECT_EQ(shared->title, "canvas");
    EXPECT_EQ(shared->owningApplication,
              (SCRunningApplication{"org.example.Painter", "Example Painter", painter.pid()}));

    const auto records =
        server.copyWindowInfo(WindowListOptions::includingWindow, painter.window());
    ASSERT_TRUE(records && records->size() == 1u);
    const ValueMap& record = *records->front().asMap();
    EXPECT_EQ(boundsOf(record), visible);
    EXPECT_EQ(record.at(WindowInfoKey::name), Value("canvas"));
    EXPECT_EQ(record.at(WindowInfoKey::ownerName), Value("Example Painter"));
    EXPECT_EQ(record.at(WindowInfoKey::ownerPID), Value(painter.pid()));

    // Pinning activates the owner found by the shareable content's identifier.
    const auto owners = workspace.runningApplications(shared->owningApplication->bundleIdentifier);
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners.front()->processIdentifier(), painter.pid());
    EXPECT_EQ(owners.front()->localizedName(), "Example Painter");
}

}  // namespace
}  // namespace tovalo::x11::testing
