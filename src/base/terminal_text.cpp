/*
 * Walks the text one UTF-8 sequence at a time with utf8SequenceAt and writes a visible escape for
 * every ill-formed byte and every code point that acts on a terminal. terminalSafeText and
 * quotedTerminalSafeText both fill their result through appendSafe; the quoted form also escapes
 * '"' and '\\' and adds the surrounding quotes. isTerminalSafeText runs the same walk but only
 * reports whether any sequence would be escaped.
 */
#include "base/terminal_text.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace tovalo {

namespace {

bool actsOnTerminal(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    appendHex(out, std::span(&byte, 1));
}

void appendEscape(std::string& out, char32_t c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c <= 0x7F) {
        appendByteEscape(out, static_cast<unsigned char>(c));
        return;
    }
    out += "\\u";
    out += hexNumber(c, 4);
}

// Appends `text` made safe; `quoted` also escapes the quote and the backslash.
void appendSafe(std::string& out, std::string_view text, bool quoted) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(text, i);
        if (!sequence.valid) {
            // Each byte of the ill-formed part is escaped on its own. utf8SequenceAt never reports
            // more bytes than remain, so text[i + k] stays in range.
            for (std::size_t k = 0; k < sequence.length; ++k) {
                appendByteEscape(out, static_cast<unsigned char>(text[i + k]));
            }
        } else if (actsOnTerminal(sequence.codePoint)) {
            appendEscape(out, sequence.codePoint);
        } else if (quoted && (sequence.codePoint == '"' || sequence.codePoint == '\\')) {
            out += '\\';
            out += static_cast<char>(sequence.codePoint);
        } else {
            // Ordinary characters are copied as their original bytes, with no re-encoding.
            out.append(text.substr(i, sequence.length));
        }
        i += sequence.length;
    }
}

}  // namespace

std::string terminalSafeText(std::string_view text) {
    std::string out;
    // Escaping only ever lengthens the text, so its size is a lower bound for the result.
    out.reserve(text.size());
    appendSafe(out, text, false);
    return out;
}

bool isTerminalSafeText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(text, i);
        if (!sequence.valid || actsOnTerminal(sequence.codePoint)) {
            return false;
        }
        i += sequence.length;
    }
    return true;
}

std::string quotedTerminalSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    appendSafe(out, text, true);
    out += '"';
    return out;
}

}  // namespace tovalo
