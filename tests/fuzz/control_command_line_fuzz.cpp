// `tovalo ctl` command lines, which scripts build from anything: any words give either one
// command or a reason, never both; a window ID is accepted only in a form that names exactly
// one number, so what `tovalo ctl list` prints (decimal) and hexadecimal read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/control_command_line.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tovalo::fuzz::check;
    tovalo::fuzz::FuzzInput input(data, size);
    std::vector<std::string> args;
    while (!input.empty() && args.size() < 8) {
        args.emplace_back(input.field());
    }
    const tovalo::ControlCommandLine line = tovalo::parseControlCommandLine(args);
    check(line.command.empty() != line.problem.empty(), "a command or a reason, not both");
    if (!line.command.empty()) {
        check(line.command == "help" || line.command == args.front(), "the command is the word");
    }
    if (line.command == "pin" || line.command == "unpin") {
        check(args.size() == 2, "pin and unpin take one window");
        check(tovalo::parseWindowID(args[1]) == line.windowID, "the window read is the ID");
    } else {
        check(line.windowID == 0, "no window without pin or unpin");
    }

    for (const auto& word : args) {
        const auto id = tovalo::parseWindowID(word);
        if (!id) {
            continue;
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(*id));
        check(tovalo::parseWindowID(std::to_string(*id)) == id, "decimal reads back");
        check(tovalo::parseWindowID(hex) == id, "hexadecimal reads back");
    }
    return 0;
}
