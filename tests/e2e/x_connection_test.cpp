// The real `tovalo` when its X desktop misbehaves: a window manager that stops answering
// (SIGSTOP) must not freeze the overlays or the control interface, and an X server that goes
// away ends tovalo with a message and exit code 1, never a crash or a hang.

#include <signal.h>

#include "e2e/program_run.h"
#include "e2e/tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

// Generous: each step takes well under a second when nothing is stuck.
constexpr auto kGuard = 15s;

class XConnectionTest : public TovaloDesktopTest {
  protected:
    static void SetUpTestSuite() { startDesktop(); }
};

TEST_F(XConnectionTest, AnUnresponsiveWindowManagerDoesNotFreezeTheOverlays) {
    ProgramRun tovalo({TOVALO_BINARY}, session_->environment());
    ASSERT_TRUE(tovalo.started());
    ASSERT_TRUE(session_->waitUntil([] { return ctl({"status"}).exitCode == 0; }, 30s))
        << tovalo.standardError();
    const xcb_window_t first = startXterm("40x8+60+60");
    const xcb_window_t second = startXterm("40x8+500+300");
    ASSERT_NE(first, XCB_WINDOW_NONE);
    ASSERT_NE(second, XCB_WINDOW_NONE);
    ASSERT_EQ(ctl({"pin", std::to_string(first)}).exitCode, 0);
    ASSERT_TRUE(session_->waitUntil([&] { return overlayCovers(first); }, kGuard))
        << describeOverlays(first);

    const pid_t windowManager = session_->windowManagerPid();
    ASSERT_GT(windowManager, 0);
    ASSERT_EQ(::kill(windowManager, SIGSTOP), 0);

    // Pinning, listing and the status still answer; a new overlay still comes up.
    EXPECT_EQ(ctl({"status"}).exitCode, 0) << tovalo.standardError();
    EXPECT_EQ(ctl({"pin", std::to_string(second)}).exitCode, 0) << tovalo.standardError();
    EXPECT_TRUE(session_->waitUntil([&] { return overlayCovers(second); }, kGuard))
        << describeOverlays(second);
    // The first source goes away (closing needs no window manager): its overlay follows.
    session_->terminate(pids_.front());
    EXPECT_TRUE(session_->waitUntil(
        [&] { return ctl({"list"}).output.find(std::to_string(first)) == std::string::npos; },
        kGuard))
        << ctl({"list"}).output;
    EXPECT_EQ(overlays().size(), 1u) << describeOverlays(second);
    EXPECT_EQ(ctl({"status"}).exitCode, 0);

    ::kill(windowManager, SIGCONT);
    ctl({"quit"});
    const auto end = tovalo.waitForEnd(kGuard);
    ASSERT_TRUE(end.has_value()) << tovalo.standardError();
    EXPECT_TRUE(end->exited() && end->exitCode() == 0) << end->describe();
}

// A suite of its own: its test ends the suite's X server.
class XServerLossTest : public TovaloDesktopTest {
  protected:
    static void SetUpTestSuite() { startDesktop(); }
};

TEST_F(XServerLossTest, LosingTheXServerEndsTovaloWithAMessage) {
    // The toolkit ends the process on the spot when its connection breaks, tearing nothing down:
    // what it still holds then is not a leak to report, and the report would change the exit.
    auto environment = session_->environment();
    bool sanitizerOptionsSet = false;
    for (auto& entry : environment) {
        if (entry.starts_with("ASAN_OPTIONS=")) {
            entry += ":detect_leaks=0";
            sanitizerOptionsSet = true;
        }
    }
    if (!sanitizerOptionsSet) {
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    ProgramRun tovalo({TOVALO_BINARY}, environment);
    ASSERT_TRUE(tovalo.started());
    ASSERT_TRUE(session_->waitUntil([] { return ctl({"status"}).exitCode == 0; }, 30s))
        << tovalo.standardError();
    // A pinned, mirrored window: capture is running when the server goes.
    const xcb_window_t source = startXterm("40x8+80+80");
    ASSERT_NE(source, XCB_WINDOW_NONE);
    ASSERT_EQ(ctl({"pin", std::to_string(source)}).exitCode, 0);
    ASSERT_TRUE(session_->waitUntil([&] { return overlayCovers(source); }, kGuard))
        << describeOverlays(source);

    ASSERT_EQ(::kill(session_->serverPid(), SIGKILL), 0);
    const auto end = tovalo.waitForEnd(kGuard);
    ASSERT_TRUE(end.has_value()) << "tovalo still runs after its X server died\n"
                                 << tovalo.standardError();
    EXPECT_TRUE(end->exited()) << end->describe() << "\n" << tovalo.standardError();
    EXPECT_EQ(end->exitCode(), 1) << end->describe();
    EXPECT_NE(tovalo.standardError().find("X11 connection"), std::string::npos)
        << tovalo.standardError();
}

}  // namespace
}  // namespace tovalo::testing
