#pragma once

// Decodes the X Consortium's Compound Text (the COMPOUND_TEXT type older Xlib clients give
// their titles in non-Latin-1 text) to UTF-8, without Xlib: Xlib's own conversion needs a
// display connection and depends on the process's locale and on its not being thread-safe.
//
// Understood: the initial state (ASCII left, Latin-1 right half); 94-character sets designated
// with ESC ( F / ESC ) F (B ASCII, J JIS X0201 Roman, I JIS X0201 Katakana); 96-character sets
// with ESC - F (A B C D Latin 1-4, F Greek, G Arabic, H Hebrew, L Cyrillic, M Latin 5, T Thai,
// V Latin 6, Y Latin 7, _ Latin 8, b Latin 9, f Latin 10); 94×94 sets with ESC $ ( F / ESC $ ) F
// (A GB 2312, B JIS X0208, C KS C 5601); UTF-8 segments (ESC % G … ESC % @, as Xlib writes
// characters of no other set); extended segments (ESC % / n M L name STX bytes) of a charset
// the C library can convert (BIG5-0, KOI8-R, ...). Direction sequences (CSI … ]) are skipped,
// as are control characters other than tab and newline. Anything unknown or ill-formed becomes
// U+FFFD, never lost input that follows. Only the first string of a NUL-separated list is
// decoded. A plain function; any thread.

#include <string>
#include <string_view>

namespace tovalo::x11 {

std::string decodeCompoundText(std::string_view text);

}  // namespace tovalo::x11
