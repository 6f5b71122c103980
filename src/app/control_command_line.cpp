/*
 * Checks a ctl argument list in stages: command name, then argument count, then window ID. It
 * returns either the first problem found as text with an empty command, or a usable line.
 */
#include "app/control_command_line.h"

#include <charconv>

namespace tovalo {

namespace {

bool takesWindowID(std::string_view command) {
    return command == "pin" || command == "unpin";
}

bool takesNothing(std::string_view command) {
    return command == "list" || command == "unpin-all" || command == "toggle-all" ||
           command == "status" || command == "quit" || command == "select" || command == "show";
}

ControlCommandLine problem(std::string text) {
    ControlCommandLine line;
    line.problem = std::move(text);
    return line;
}

}  // namespace

ControlCommandLine parseControlCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) {
        return problem("missing command");
    }
    const std::string& command = args.front();
    if (command == "help" || command == "--help" || command == "-h") {
        ControlCommandLine help;
        help.command = "help";
        return help;
    }
    const bool takesID = takesWindowID(command);
    if (!takesID && !takesNothing(command)) {
        return problem("unknown command \"" + command + "\"");
    }
    // pin and unpin take exactly one word after the command, and the rest take none, so "pin"
    // alone and "list x" are both refused.
    const std::size_t expected = takesID ? 2 : 1;
    if (args.size() < expected) {
        return problem(command + " needs a window ID");
    }
    if (args.size() > expected) {
        return problem("too many arguments for " + command);
    }
    ControlCommandLine line;
    line.command = command;
    if (takesID) {
        const auto id = parseWindowID(args[1]);
        if (!id) {
            return problem("\"" + args[1] + "\" is not a window ID");
        }
        line.windowID = *id;
    }
    return line;
}

std::optional<std::uint32_t> parseWindowID(std::string_view text) {
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto* end = digits.data() + digits.size();
    // from_chars reads an unsigned value, so any sign fails. "0x1F" gives 31 after the prefix is
    // removed, "0x" alone is empty, and "4294967296" is out of range.
    const auto [last, ec] = std::from_chars(digits.data(), end, value, base);
    // Trailing text such as "12abc" leaves last short of end and is refused.
    if (ec != std::errc() || last != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tovalo
