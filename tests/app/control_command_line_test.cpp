// `tovalo ctl` command lines taken apart before anything is sent: the commands, the window ID
// forms accepted, and the reasons given for lines that are wrong.

#include "app/control_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovalo {
namespace {

// Each case gives the words after `ctl`, then the command, window ID and problem that are
// expected. Every rejected line expects an empty command and a zero ID, so a failure never leaves
// a half-parsed result behind.
struct LineCase {
    std::vector<std::string> args;
    std::string command;
    std::uint32_t windowID;
    std::string problem;
};

// Window IDs may be decimal or `0x` hex and must fit in 32 bits. 4294967295 is the largest
// accepted; one more is rejected. A sign, a bare `0x`, or a space at either end also makes the
// word not a window ID. `--help` is read as the `help` command.
TEST(ControlCommandLineTest, ReadsCommandsAndWindowIDsAndSaysWhatIsWrong) {
    const LineCase cases[] = {
        {{"list"}, "list", 0, ""},
        {{"--help"}, "help", 0, ""},
        {{"pin", "4194311"}, "pin", 4194311, ""},
        {{"unpin", "0x3A00007"}, "unpin", 0x3A00007, ""},
        {{"pin", "4294967295"}, "pin", 4294967295u, ""},
        {{}, "", 0, "missing command"},
        {{"pinn", "1"}, "", 0, "unknown command \"pinn\""},
        {{"pin"}, "", 0, "pin needs a window ID"},
        {{"status", "now"}, "", 0, "too many arguments for status"},
        {{"pin", "4294967296"}, "", 0, "\"4294967296\" is not a window ID"},
        {{"pin", "-1"}, "", 0, "\"-1\" is not a window ID"},
        {{"pin", "0x"}, "", 0, "\"0x\" is not a window ID"},
        {{"unpin", " 12"}, "", 0, "\" 12\" is not a window ID"},
        {{"unpin", "12 "}, "", 0, "\"12 \" is not a window ID"},
    };
    for (const auto& c : cases) {
        // Labels each failure by its first word, so the several `pin` cases share one label and
        // are told apart by their values.
        SCOPED_TRACE(c.args.empty() ? "(nothing)" : c.args.front());
        const ControlCommandLine line = parseControlCommandLine(c.args);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.windowID, c.windowID);
        EXPECT_EQ(line.problem, c.problem);
    }
}

}  // namespace
}  // namespace tovalo
