#pragma once

// Cuts a menu title to a width: the longest leading part that, followed by "…", fits the budget,
// found by binary search over the title's length in UTF-16 units (about log2(length)
// measurements). Cuts never split a character: a cut inside a surrogate pair or a multi-byte
// sequence falls back to the character's start.

#include <functional>
#include <string>
#include <string_view>

namespace tovalo {

// Width of a text in points.
using TextWidth = std::function<double(std::string_view)>;

// `title` unchanged when `budget` is not positive, the title is empty, or it fits; otherwise the
// longest prefix + "…" that fits, or "…" alone when none does.
std::string shortenedMenuTitle(const std::string& title, double budget, const TextWidth& width);

}  // namespace tovalo
