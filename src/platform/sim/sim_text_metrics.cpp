/*
 * Fixed metrics for tests: a line is ceil(1.25 × point size) high, so 13 points gives 17.
 */
#include "platform/sim/sim_text_metrics.h"

#include <cmath>

#include "base/utf8.h"

namespace tovalo::sim {

double SimTextMetrics::lineHeight(const FontSpec& font) const {
    return std::ceil(1.25 * font.pointSize);
}

double SimTextMetrics::width(std::string_view text, const FontSpec& font) const {
    std::size_t characters = 0;
    // Each UTF-8 sequence counts as one character, so "héllo" at 12 points is five characters and
    // 30 wide.
    for (std::size_t offset = 0; offset < text.size(); ++characters) {
        offset += utf8SequenceAt(text, offset).length;
    }
    return static_cast<double>(characters) * font.pointSize / 2.0;
}

}  // namespace tovalo::sim
