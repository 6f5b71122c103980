// The settings page of the real program on a private desktop: the mode and opacity chosen with
// the pointer are stored, and the overlay of the window pinned next uses them; launch at login
// writes the autostart entry and removes it again. Positions are those of the page's fixed 520-wide
// column in an 800 × 600 window. A screenshot goes to $TOVALO_E2E_SCREENSHOTS.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

class SettingsDesktopTest : public TovaloDesktopTest {
  protected:
    void clickAt(const Geometry& content, int x0, int y0) {
        session_->run({"xdotool", "mousemove", std::to_string(content.x + x0),
                       std::to_string(content.y + y0), "click", "1"});
    }

    // The stored "overlayOpacity"; absent while none is stored.
    std::optional<double> storedOpacity() const {
        const std::string text = preferences();
        const std::string key = "\"overlayOpacity\":";
        const auto at = text.find(key);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return std::strtod(text.c_str() + at + key.size(), nullptr);
    }

    std::string preferences() const {
        std::ifstream file(session_->home() / ".config" / "tovalo" / "preferences.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(SettingsDesktopTest, ChoicesMadeWithThePointerAreStoredAndLaunchAtLoginWritesItsEntry) {
    ASSERT_EQ(ctl({"show"}).exitCode, 0);
    const xcb_window_t window = waitForMainWindow();
    ASSERT_NE(window, XCB_WINDOW_NONE);
    const auto content = geometryOf(window);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->width, 800);
    // The Settings tab: the middle of three 72-wide tabs 12 apart, centred.
    clickAt(*content, (content->width - 240) / 2 + 84 + 36, 28);

    // The "Click" radio of the activation mode row.
    EXPECT_TRUE(session_->waitUntil(
        [&] {
            clickAt(*content, 540, 363);
            return preferences().find("\"overlayActivationMode\": \"click\"") != std::string::npos;
        },
        15s))
        << preferences();

    // Drag the opacity handle from the right end (100 %) well to the left.
    session_->run({"xdotool", "mousemove", std::to_string(content->x + 584),
                   std::to_string(content->y + 528), "mousedown", "1", "mousemove",
                   std::to_string(content->x + 460), std::to_string(content->y + 528), "mouseup",
                   "1"});
    EXPECT_TRUE(session_->waitUntil(
        [&] { return preferences().find("\"overlayOpacity\"") != std::string::npos; }, 10s))
        << preferences();

    // Launch at login writes the autostart entry.
    clickAt(*content, 630, 238);
    const auto entry = session_->home() / ".config" / "autostart" / "com.tovalohq.Tovalo.desktop";
    EXPECT_TRUE(session_->waitUntil([&] { return std::filesystem::exists(entry); }, 10s));
    screenshot("settings-page-changed");
    // Off again: the entry goes.
    clickAt(*content, 630, 238);
    EXPECT_TRUE(session_->waitUntil([&] { return !std::filesystem::exists(entry); }, 10s));

    // A window pinned now gets its overlay with the stored choices in force.
    const xcb_window_t source = startXterm("60x10+100+700");
    ASSERT_NE(source, XCB_WINDOW_NONE);
    ASSERT_EQ(ctl({"pin", std::to_string(source)}).exitCode, 0);
    EXPECT_TRUE(session_->waitUntil([&] { return !overlays().empty(); }, 15s));
    // The overlay itself reports the opacity it draws at and how it takes the pointer (without a
    // compositing manager the picture cannot be blended, so its pixels cannot tell).
    const auto stored = storedOpacity();
    ASSERT_TRUE(stored) << preferences();
    EXPECT_LT(*stored, 0.95);
    const std::string expected = "overlay " + std::to_string(source) + ": opacity " +
                                 std::to_string(std::lround(*stored * 100)) +
                                 "%, activation click\n";
    std::string status;
    EXPECT_TRUE(session_->waitUntil(
        [&] {
            status = ctl({"status"}).output;
            return status.find(expected) != std::string::npos;
        },
        10s))
        << status << "expected: " << expected;
    ctl({"unpin-all"});
}

}  // namespace
}  // namespace tovalo::testing
