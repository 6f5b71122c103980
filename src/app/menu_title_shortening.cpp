#include "app/menu_title_shortening.h"

#include <cstddef>
#include <vector>

#include "base/utf8.h"

namespace tovalo {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// For each UTF-16 unit count 0...n: the byte length of the longest prefix with at most that many
// units that ends on a character boundary.
std::vector<std::size_t> prefixBytesByUtf16Units(std::string_view text) {
    std::vector<std::size_t> bytes{0};
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Sequence sequence = utf8SequenceAt(text, offset);
        const bool astral = sequence.valid && sequence.codePoint > 0xFFFF;
        if (astral) {
            // Keeping only the first half of the pair keeps nothing of the character.
            bytes.push_back(offset);
        }
        offset += sequence.length;
        bytes.push_back(offset);
    }
    return bytes;
}

}  // namespace

std::string shortenedMenuTitle(const std::string& title, double budget, const TextWidth& width) {
    if (budget <= 0 || title.empty() || width(title) <= budget) {
        return title;
    }
    const std::vector<std::size_t> prefixBytes = prefixBytesByUtf16Units(title);
    std::size_t lo = 0;
    std::size_t hi = prefixBytes.size() - 1;
    std::string best(kEllipsis);
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        std::string candidate = title.substr(0, prefixBytes[mid]);
        candidate += kEllipsis;
        if (width(candidate) <= budget) {
            best = std::move(candidate);
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return best;
}

}  // namespace tovalo
