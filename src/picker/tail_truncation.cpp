/*
 * Cuts a string at its tail with an ellipsis so that it fits a width, searching character
 * boundaries by bisection on measured widths.
 */
#include "picker/tail_truncation.h"

#include <vector>

#include "base/utf8.h"

namespace tovalo {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::string truncatedAtTail(std::string_view text, double width, const FontSpec& font,
                            const TextMetrics& metrics) {
    if (metrics.width(text, font) <= width) {
        return std::string(text);
    }
    // Character boundaries; the widths of longer beginnings never shrink, so bisect.
    std::vector<std::size_t> ends;
    // Records the byte offset after each UTF-8 sequence, so a cut never splits a character.
    for (std::size_t offset = 0; offset < text.size();) {
        offset += utf8SequenceAt(text, offset).length;
        ends.push_back(offset);
    }
    auto fits = [&](std::size_t count) {
        std::string candidate(text.substr(0, count == 0 ? 0 : ends[count - 1]));
        candidate += kEllipsis;
        return metrics.width(candidate, font) <= width;
    };
    // If the ellipsis alone does not fit, an empty string is returned.
    if (!fits(0)) {
        return {};
    }
    std::size_t low = 0;             // fits
    std::size_t high = ends.size();  // the whole text does not fit
    // For "abcdef" where "abc…" fits but "abcd…" does not: low 0 and high 6; mid 3 fits, so low is
    // 3; mid 4 fails, so high is 4; the result is "abc…".
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        (fits(mid) ? low : high) = mid;
    }
    std::string result(text.substr(0, low == 0 ? 0 : ends[low - 1]));
    result += kEllipsis;
    return result;
}

}  // namespace tovalo
