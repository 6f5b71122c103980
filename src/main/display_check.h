#pragma once

// Whether this process has an X display to work on, asked before Qt starts: Qt's own failure
// aborts with a core dump and a page about platform plugins. The answer is one line that says
// what is wrong and how to try Tovalo without an X session.

#include <optional>
#include <string>

namespace tovalo {

// Nullopt when `display` (the value of DISPLAY, null when unset) names an X server that accepts
// this client; otherwise the line to print, without a line break.
std::optional<std::string> problemWithDisplay(const char* display);

}  // namespace tovalo
