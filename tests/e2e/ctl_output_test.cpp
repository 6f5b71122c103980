// `tovalo ctl list` against windows that title themselves with control characters: whatever a
// title holds, each window is one row, and nothing in it reaches the user's terminal raw.

#include <string>
#include <vector>

#include "e2e/tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(TovaloDesktopTest, AWindowTitledWithControlCharactersListsAsOneRowWithNothingRaw) {
    // A fake row after a line break, a screen clear, a terminal retitle and a right-to-left
    // override, set as the UTF-8 title that every reader takes as it is.
    const std::string title =
        "evil\n99  *    Fake  row\x1b[2J\x1b]0;owned\x07 \xE2\x80\xAE"
        "desrever";
    const pid_t pid =
        session_->spawn({"xterm", "-geometry", "40x5+50+50", "-e", "sh", "-c", "exec sleep 1000"});
    clients_.push_back(pid);
    const xcb_window_t window = session_->waitForClientWindow(pid, 20s);
    ASSERT_NE(window, XCB_WINDOW_NONE);
    ASSERT_EQ(session_
                  ->run({"env", "LC_ALL=C.UTF-8", "xprop", "-id", std::to_string(window), "-f",
                         "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", title})
                  .exitCode,
              0);

    const auto list = ctl({"list"});

    ASSERT_EQ(list.exitCode, 0);
    for (const char raw : {'\x1b', '\x07', '\r'}) {
        EXPECT_EQ(list.output.find(raw), std::string::npos) << list.output;
    }
    EXPECT_EQ(list.output.find("\xE2\x80\xAE"), std::string::npos) << list.output;
    const auto lines = linesOf(list.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("ID ")) << list.output;
    int rowsOfWindow = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Every row starts with a window ID: no title broke a row in two.
        EXPECT_TRUE(!lines[i].empty() && std::isdigit(static_cast<unsigned char>(lines[i][0])))
            << "row " << i << ": " << lines[i];
        if (lines[i].starts_with(std::to_string(window) + " ")) {
            ++rowsOfWindow;
            EXPECT_TRUE(lines[i].ends_with(
                R"(evil\n99  *    Fake  row\x1b[2J\x1b]0;owned\x07 \u202edesrever)"))
                << lines[i];
        }
    }
    EXPECT_EQ(rowsOfWindow, 1) << list.output;
}

}  // namespace
}  // namespace tovalo::testing
