// The window picker in the real program: `tovalo ctl select` opens it over an openbox desktop,
// the pointer (xdotool) chooses an xterm, a click pins it, a second selection unpins it, Escape
// cancels and gives the keyboard back. The first suite runs without a compositing manager (the
// picker dims a picture of the screen), the second under xfwm4's compositor, the third on two
// monitors (Xorg's dummy driver). Screenshots go to $TOVALO_E2E_SCREENSHOTS.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

// The HUD panel's colour (38, 36, 34 at 90 %) over the dimmed screen, give or take.
constexpr std::uint32_t kHudColour = 0x232120;

class PickerDesktopTest : public TovaloDesktopTest {
  protected:
    static std::filesystem::path scratch() { return session_->home() / "picker"; }

    // `tovalo ctl select` in the background; its exit code lands in a file.
    void startSelect(const std::string& name) {
        std::filesystem::create_directories(scratch());
        exitFile_ = scratch() / (name + ".exit");
        std::filesystem::remove(exitFile_);
        clients_.push_back(session_->spawn(
            {"sh", "-c",
             std::string(TOVALO_BINARY) + " ctl select; echo $? > " + exitFile_.string()}));
        ASSERT_TRUE(session_->waitUntil([&] { return !pickerPanels().empty(); }, 15s))
            << "the picker did not open";
    }

    std::optional<int> selectExitCode(std::chrono::milliseconds timeout = 15s) {
        std::optional<int> code;
        session_->waitUntil(
            [&] {
                std::ifstream in(exitFile_);
                int value = -1;
                if (in >> value) {
                    code = value;
                }
                return code.has_value();
            },
            timeout);
        return code;
    }

    // The picker's capture panels: mapped override-redirect windows of tovalo covering a
    // whole monitor.
    std::vector<xcb_window_t> pickerPanels() {
        std::vector<xcb_window_t> found;
        for (const auto window : overlays()) {
            const auto g = geometryOf(window);
            if (g && g->width >= 1000 && g->height >= 900) {
                found.push_back(window);
            }
        }
        return found;
    }

    void movePointer(int x, int y) {
        ASSERT_EQ(
            session_->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).exitCode,
            0);
    }
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(session_->run(argv).exitCode, 0);
    }

    std::uint32_t pixel(int px, int py) {
        const auto bytes = pixels(x().root(), Geometry{px, py, 1, 1});
        if (bytes.size() < 4) {
            return 0xdeadbeef;
        }
        return (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[0];
    }
    static bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xff) -
                         static_cast<int>((b >> shift) & 0xff)) > tolerance) {
                return false;
            }
        }
        return true;
    }
    static std::uint32_t dimmed(std::uint32_t colour) {
        std::uint32_t result = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            result |= static_cast<std::uint32_t>(std::lround(((colour >> shift) & 0xff) * 0.65))
                      << shift;
        }
        return result;
    }

    // The HUD (a dark panel near the top of the monitor) shows on the monitor starting at
    // `left`, `width` wide.
    bool hudShownOn(int left, int width) {
        return session_->waitUntil(
            [&] { return near(pixel(left + width / 2 - 100, 66 + 10), kHudColour, 12); }, 10s);
    }

    bool isPinned(xcb_window_t window) {
        const auto list = ctl({"list"});
        std::istringstream lines(list.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(std::to_string(window)) != std::string::npos) {
                return line.find('*') != std::string::npos;
            }
        }
        return false;
    }

    // An xterm that writes what is typed into it to a file, line by line.
    xcb_window_t startTypingXterm(const std::string& geometry, const std::filesystem::path& typed) {
        const pid_t pid = session_->spawn({"xterm", "-geometry", geometry, "-T", "typing", "-e",
                                           "sh", "-c", "exec cat > " + typed.string()});
        clients_.push_back(pid);
        return session_->waitForClientWindow(pid, 20s);
    }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Pins the xterm under the pointer through the picker, then unpins it the same way;
    // screenshots are named after `prefix`.
    void pinAndUnpinThroughThePicker(const std::string& prefix) {
        const xcb_window_t xterm = startXterm("80x20+300+300");
        ASSERT_NE(xterm, XCB_WINDOW_NONE);
        const auto frame = geometryOf(frameOf(xterm));
        ASSERT_TRUE(frame);
        const int cx = frame->x + frame->width / 2;
        const int cy = frame->y + frame->height / 2;
        // The xterm's background (white) where the pointer will not be.
        const int px = frame->x + frame->width - 12;
        const int py = frame->y + frame->height - 12;
        const std::uint32_t before = pixel(px, py);

        movePointer(50, 50);
        startSelect(prefix + "-pin");
        movePointer(cx, cy);
        ASSERT_TRUE(hudShownOn(0, 1920)) << "no HUD";
        // The window under the pointer lies in the hole, tinted by the outline; the desktop
        // beside it is dimmed.
        EXPECT_TRUE(
            session_->waitUntil([&] { return !near(pixel(px, py), dimmed(before), 6); }, 5s));
        EXPECT_TRUE(near(pixel(40, 1040), dimmed(pixelBefore_), 6))
            << std::hex << pixel(40, 1040) << " vs " << pixelBefore_;
        screenshot(prefix + "-1-over-xterm");

        xdotool({"click", "1"});
        EXPECT_EQ(selectExitCode(), 0);
        EXPECT_TRUE(session_->waitUntil([&] { return pickerPanels().empty(); }, 10s));
        EXPECT_TRUE(isPinned(xterm));
        screenshot(prefix + "-2-pinned");

        startSelect(prefix + "-unpin");
        movePointer(cx + 5, cy + 5);
        ASSERT_TRUE(hudShownOn(0, 1920));
        screenshot(prefix + "-3-over-pinned");
        xdotool({"click", "1"});
        EXPECT_EQ(selectExitCode(), 4);
        EXPECT_FALSE(isPinned(xterm));
    }

    void SetUp() override {
        TovaloDesktopTest::SetUp();
        if (session_ && skipReason_.empty()) {
            // A coloured desktop, so the dimming shows (black stays black).
            session_->run({"xsetroot", "-solid", "#5a7890"});
            pixelBefore_ = pixel(40, 1040);
        }
    }

    std::filesystem::path exitFile_;
    std::uint32_t pixelBefore_ = 0;
};

TEST_F(PickerDesktopTest, PinsAndUnpinsTheWindowUnderThePointer) {
    pinAndUnpinThroughThePicker("picker");
}

TEST_F(PickerDesktopTest, EscapeCancelsAndGivesTheKeyboardBack) {
    const auto typed = scratch() / "typed.txt";
    std::filesystem::create_directories(scratch());
    const xcb_window_t xterm = startTypingXterm("60x10+200+200", typed);
    ASSERT_NE(xterm, XCB_WINDOW_NONE);
    xdotool({"windowactivate", "--sync", std::to_string(xterm)});

    startSelect("escape");
    // Keys typed while the picker runs reach no other application.
    xdotool({"type", "leaked"});
    xdotool({"key", "Return"});
    screenshot("picker-4-before-escape");
    xdotool({"key", "Escape"});
    EXPECT_EQ(selectExitCode(), 5);
    EXPECT_TRUE(session_->waitUntil([&] { return pickerPanels().empty(); }, 10s));

    xdotool({"windowactivate", "--sync", std::to_string(xterm)});
    xdotool({"type", "after"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(session_->waitUntil(
        [&] { return contents(typed).find("after") != std::string::npos; }, 10s))
        << "the keyboard was not given back: " << contents(typed);
    EXPECT_EQ(contents(typed).find("leaked"), std::string::npos);
}

TEST_F(PickerDesktopTest, ASecondSelectWhileOneRunsIsRefused) {
    startSelect("first");
    EXPECT_EQ(ctl({"select"}).exitCode, 6);
    xdotool({"key", "Escape"});
    EXPECT_EQ(selectExitCode(), 5);
}

// The same under a compositing manager: the panels are translucent over the live desktop.
class PickerCompositedDesktopTest : public PickerDesktopTest {
  protected:
    static void SetUpTestSuite() {
        XSession::Options options;
        options.windowManager = false;
        if (!startDesktop(options)) {
            return;
        }
        // xfwm4 is the window manager and composites (on the session bus the fixture started).
        compositor_ = session_->spawn({"xfwm4", "--compositor=on"});
        const bool composited = session_->waitUntil(
            [] {
                auto& c = session_->connection();
                Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
                    c.get(), xcb_get_selection_owner(c.get(), c.atom("_NET_WM_CM_S0")), nullptr));
                return owner && owner->owner != XCB_WINDOW_NONE;
            },
            20s);
        if (!composited) {
            skipReason_ = "xfwm4 did not start compositing";
            return;
        }
        startTovalo();
    }
    static inline pid_t compositor_ = -1;
};

TEST_F(PickerCompositedDesktopTest, PinsAndUnpinsTheWindowUnderThePointer) {
    pinAndUnpinThroughThePicker("picker-composited");
}

// Two monitors: the HUD follows the pointer's monitor's candidate, shown on every monitor.
class PickerTwoMonitorTest : public PickerDesktopTest {
  protected:
    static void SetUpTestSuite() {
        XSession::Options options;
        options.twoMonitors = true;
        if (startDesktop(options)) {
            startTovalo();
        }
    }
};

TEST_F(PickerTwoMonitorTest, ShowsAPanelAndTheHudOnEachMonitor) {
    const xcb_window_t xterm = startXterm("80x20+2000+300");
    ASSERT_NE(xterm, XCB_WINDOW_NONE);
    const auto frame = geometryOf(frameOf(xterm));
    ASSERT_TRUE(frame);
    movePointer(100, 100);
    startSelect("two-monitors");
    ASSERT_TRUE(session_->waitUntil([&] { return pickerPanels().size() == 2; }, 10s));
    movePointer(frame->x + frame->width / 2, frame->y + frame->height / 2);
    EXPECT_TRUE(hudShownOn(1600, 1600)) << "no HUD on the second monitor";
    EXPECT_TRUE(hudShownOn(0, 1600)) << "no HUD on the first monitor";
    screenshot("picker-5-two-monitors");
    xdotool({"click", "1"});
    EXPECT_EQ(selectExitCode(), 0);
    EXPECT_TRUE(isPinned(xterm));
}

}  // namespace
}  // namespace tovalo::testing
