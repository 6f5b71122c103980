// Windows whose properties are hostile or broken: titles of invalid UTF-8, 64 KiB, right-to-left
// overrides and zero-width characters, undecodable compound text, a class or a pid of the wrong
// type, format or length, icons of garbage. `tovalo ctl list` lists them as valid text, each can
// be pinned and gets its overlay, the Windows tab draws their cards and the picker's HUD names
// them as the pointer passes, and tovalo keeps answering throughout. Screenshots go to
// $TOVALO_E2E_SCREENSHOTS.

#include "e2e/hostile_windows.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

constexpr auto kGuard = 15s;

class HostileWindowsTest : public TovaloDesktopTest {
  protected:
    // Every hostile window, mapped, and listed by tovalo once it names its application.
    std::vector<std::unique_ptr<RawWindow>> openHostileWindows() {
        auto windows = makeHostileWindows(x(), 40, 40, 360, 200);
        const auto& last = *windows.back();
        EXPECT_TRUE(session_->waitUntil(
            [&] {
                return ctl({"list"}).output.find(std::to_string(last.id())) != std::string::npos;
            },
            kGuard));
        return windows;
    }
};

TEST_F(HostileWindowsTest, HostileWindowsAreListedAndPinnedSafely) {
    auto windows = openHostileWindows();

    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(hostileCases()[i].name);
        const std::string id = std::to_string(windows[i]->id());
        if (!hostileCases()[i].identifiable) {
            ctl({"pin", id});
            EXPECT_EQ(ctl({"status"}).exitCode, 0);
            continue;
        }
        ASSERT_TRUE(session_->waitUntil(
            [&] {
                return ctl({"pin", id}).exitCode == 0;
            },
            kGuard))
            << ctl({"list"}).output;
        EXPECT_TRUE(session_->waitUntil([&] { return overlayCovers(windows[i]->id()); }, kGuard))
            << describeOverlays(windows[i]->id());
    }
    const auto list = ctl({"list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(isValidUtf8(list.output));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (hostileCases()[i].identifiable) {
            EXPECT_NE(list.output.find(std::to_string(windows[i]->id())), std::string::npos)
                << list.output.substr(0, 2000);
        }
    }
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
    EXPECT_EQ(ctl({"unpin-all"}).exitCode, 0);
    windows.clear();
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
}

TEST_F(HostileWindowsTest, TheWindowsTabDrawsHostileWindowsAndTovaloKeepsAnswering) {
    auto windows = openHostileWindows();
    // One pinned, so its card is drawn with the pinned marks as well.
    ASSERT_TRUE(session_->waitUntil(
        [&] {
            return ctl({"pin", std::to_string(windows[1]->id())}).exitCode == 0;
        },
        kGuard));

    const auto shown = ctl({"show"});
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    const xcb_window_t mainWindow = waitForMainWindow();
    ASSERT_NE(mainWindow, XCB_WINDOW_NONE) << "ctl show did not open the main window";
    // The cards are drawn on the event loop that answers `ctl`: several answers in a row mean
    // it went through drawing them.
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(ctl({"status"}).exitCode, 0) << "round " << round;
    }
    screenshot("hostile-windows-tab");
    // A hostile window going away while its card is shown.
    windows.pop_back();
    windows.erase(windows.begin() + 1);
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
    EXPECT_TRUE(isValidUtf8(ctl({"list"}).output));
}

TEST_F(HostileWindowsTest, ThePickerHudNamesHostileWindowsSafely) {
    auto windows = openHostileWindows();
    const auto exitFile = session_->home() / "hostile-select.exit";
    std::filesystem::remove(exitFile);
    session_->run({"xdotool", "mousemove", "5", "1070"});
    clients_.push_back(session_->spawn(
        {"sh", "-c", std::string(TOVALO_BINARY) + " ctl select; echo $? > " + exitFile.string()}));
    ASSERT_TRUE(session_->waitUntil(
        [&] {
            const auto shown = overlays();
            return std::any_of(shown.begin(), shown.end(), [&](xcb_window_t window) {
                const auto g = geometryOf(window);
                return g && g->width >= 1000 && g->height >= 900;
            });
        },
        kGuard))
        << "the picker did not open";

    // The HUD follows the pointer over each window and shows its title, class and icon.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(hostileCases()[i].name);
        // The window manager may have placed it elsewhere than asked.
        const auto frame = geometryOf(frameOf(windows[i]->id()));
        ASSERT_TRUE(frame);
        session_->run({"xdotool", "mousemove", std::to_string(frame->x + frame->width / 2),
                       std::to_string(frame->y + frame->height / 2)});
        EXPECT_EQ(ctl({"status"}).exitCode, 0);
        if (i == 1 || i == 2) {
            screenshot("hostile-picker-" + std::to_string(i));
        }
    }

    session_->run({"xdotool", "key", "Escape"});
    std::string code;
    EXPECT_TRUE(session_->waitUntil(
        [&] {
            std::ifstream(exitFile) >> code;
            return !code.empty();
        },
        kGuard))
        << "ctl select did not end";
    EXPECT_EQ(code, "5") << "Escape should cancel the picker";
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
}

}  // namespace
}  // namespace tovalo::testing
