#pragma once

// The words after `tovalo ctl` taken apart before anything is sent: which command, the window
// it names, or why the line is wrong. Scripts build these lines from anything, so the window ID
// is read strictly. A plain function; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovalo {

struct ControlCommandLine {
    // "help" (also for "--help" and "-h"), "list", "pin", "unpin", "unpin-all", "toggle-all",
    // "status", "select", "show" or "quit"; empty when `problem` says why there is none.
    std::string command;
    // The window of "pin" and "unpin".
    std::uint32_t windowID = 0;
    // What is wrong with the line (it may quote the line); empty when it is usable.
    std::string problem;

    friend bool operator==(const ControlCommandLine&, const ControlCommandLine&) = default;
};

ControlCommandLine parseControlCommandLine(const std::vector<std::string>& args);

// Decimal, or hexadecimal after "0x"; no sign, nothing around it, within 32 bits.
std::optional<std::uint32_t> parseWindowID(std::string_view text);

}  // namespace tovalo
