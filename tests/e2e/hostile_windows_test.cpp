// Windows whose properties are hostile or broken: titles of invalid UTF-8, 64 KiB, right-to-left
// overrides and zero-width characters, undecodable compound text, a class or a pid of the wrong
// type, format or length, icons of garbage. `tovalo ctl list` lists them as valid text, each can
// be pinned and gets its overlay, the Windows tab draws their cards and the picker's HUD names
// them as the pointer passes, and tovalo keeps answering throughout. Screenshots go to
// $TOVALO_E2E_SCREENSHOTS.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/tovalo_desktop_fixture.h"
#include "support/x11/raw_window.h"

namespace tovalo::testing {
namespace {

constexpr auto kGuard = 15s;

struct HostileCase {
    const char* name;
    std::function<void(RawWindow&)> spoil;
    // False: nothing names the window's application (no usable class, no pid), so it is not
    // offered for capture; asking to pin it must fail cleanly.
    bool identifiable = true;
};

std::string longTitle() {
    std::string title;
    while (title.size() < 64 * 1024) {
        title += "wide \xE6\xBC\xA2\xE5\xAD\x97 title ";
    }
    return title;
}

const std::vector<HostileCase>& hostileCases() {
    static const std::vector<HostileCase> cases = {
        {"invalid UTF-8",
         [](RawWindow& w) {
             w.setText("_NET_WM_NAME", "UTF8_STRING",
                       "bad \xFF\xFE \xC3\x28 \xED\xA0\x80 \xF8\x88");
         }},
        {"64 KiB title",
         [](RawWindow& w) { w.setText("_NET_WM_NAME", "UTF8_STRING", longTitle()); }},
        {"right-to-left and zero-width",
         [](RawWindow& w) {
             w.setText("_NET_WM_NAME", "UTF8_STRING",
                       "\xE2\x80\xAE"
                       "evil\xE2\x80\x8B\xE2\x80\x8D\xEF\xBB\xBF"
                       "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xE2\x80\xAC");
         }},
        {"broken compound text",
         [](RawWindow& w) {
             w.set("_NET_WM_NAME", XCB_ATOM_CARDINAL, 32, "abcd", 1);
             w.setText("WM_NAME", "COMPOUND_TEXT", std::string("\x1B$(\x1B%G\x1B\x9B\x00\xFF", 11));
         }},
        {"class and pid of the wrong type",
         [](RawWindow& w) {
             const std::uint32_t numbers[] = {1, 2, 3};
             w.set("WM_CLASS", XCB_ATOM_CARDINAL, 32, numbers, 3);
             w.setText("_NET_WM_PID", "STRING", "1234");
         },
         false},
        {"pid of the wrong format and length",
         [](RawWindow& w) {
             const std::uint16_t half[] = {7};
             w.set("_NET_WM_PID", XCB_ATOM_CARDINAL, 16, half, 1);
             w.setText("WM_CLASS", "STRING", "no-terminator");
         },
         false},
        {"empty pid and a garbage icon",
         [](RawWindow& w) {
             w.set("_NET_WM_PID", XCB_ATOM_CARDINAL, 32, nullptr, 0);
             const std::uint32_t icon[] = {0xFFFFFFFF, 0xFFFFFFFF, 1, 2, 3};
             w.set("_NET_WM_ICON", XCB_ATOM_CARDINAL, 32, icon, 5);
         }},
        {"icon claiming more than it holds",
         [](RawWindow& w) {
             std::vector<std::uint32_t> icon = {1000, 1000};
             icon.resize(2 + 64, 0xFF00FF00);
             icon.push_back(0);
             icon.push_back(5);
             w.set("_NET_WM_ICON", XCB_ATOM_CARDINAL, 32, icon.data(),
                   static_cast<std::uint32_t>(icon.size()));
         }},
        {"icon of the wrong format",
         [](RawWindow& w) { w.setText("_NET_WM_ICON", "UTF8_STRING", "\x10\x00\x00\x00"); }},
    };
    return cases;
}

bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80           ? 1
                           : (byte >> 5) == 0x6  ? 2
                           : (byte >> 4) == 0xE  ? 3
                           : (byte >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) >> 6) != 0x2) {
                return false;
            }
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// Where the i-th hostile window lies: a grid of three columns.
constexpr int kWidth = 360;
constexpr int kHeight = 200;
int columnLeft(std::size_t i) {
    return 40 + static_cast<int>(i % 3) * 420;
}
int rowTop(std::size_t i) {
    return 40 + static_cast<int>(i / 3) * 260;
}

class HostileWindowsTest : public TovaloDesktopTest {
  protected:
    // Every hostile window, mapped, and listed by tovalo once it names its application.
    std::vector<std::unique_ptr<RawWindow>> openHostileWindows() {
        std::vector<std::unique_ptr<RawWindow>> windows;
        for (const auto& c : hostileCases()) {
            const std::size_t i = windows.size();
            windows.push_back(std::make_unique<RawWindow>(x(), columnLeft(i), rowTop(i), kWidth,
                                                          kHeight, 0x336699u, "hostile"));
            c.spoil(*windows.back());
            windows.back()->map();
        }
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
    EXPECT_EQ(mainWindows().size(), 1u);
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
