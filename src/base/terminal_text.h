#pragma once

// Text that other programs chose (window titles, application names, messages quoting them) made
// safe to print on a terminal or into a one-line log. A title can hold a line break that would
// add a fake row, an escape sequence that would clear or retitle the user's terminal, or a
// bidirectional override that would show the rest of the line reversed; here every such
// character is written as a visible escape instead, so the text always stays on its one line
// and shows what it holds. Plain functions; stateless and safe from any thread.

#include <string>
#include <string_view>

namespace tovalo {

// `text` with these written as escapes: line feed, carriage return and tab as \n, \r and \t,
// the other C0 controls and DEL as \xNN; C1 controls (U+0080-U+009F), the bidirectional
// embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069) and the line and paragraph
// separators (U+2028, U+2029) as \uNNNN; every byte of ill-formed UTF-8 as \xNN. Everything else,
// backslashes included, passes unchanged, so ordinary text prints as it is.
std::string terminalSafeText(std::string_view text);

// True when terminalSafeText(text) would return `text` unchanged.
bool isTerminalSafeText(std::string_view text);

// terminalSafeText between double quotes, with '"' and '\\' escaped as well, so the result reads
// back unambiguously (values in debug-log lines).
std::string quotedTerminalSafeText(std::string_view text);

}  // namespace tovalo
