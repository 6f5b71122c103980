#pragma once

// How the tags of excluded applications wrap into rows: a tag is its name in the 11-point
// interface font plus room for the icon, padding and spacing; tags go left to right with a gap
// between them, and a tag that does not fit the rest of the row starts the next one (a row
// always takes at least one tag, however wide).

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/text_metrics.h"

namespace tovalo {

struct ExcludedAppTagLayout {
    static constexpr double kAvailableWidth = 400;
    static constexpr double kSpacing = 6;
    static constexpr double kFontSize = 11;
    // 16 for the icon, 8 and 8 of padding, 6 between icon and name.
    static constexpr double kExtraWidth = 38;
    static constexpr double kCloseMarkSize = 12;

    static double tagWidth(std::string_view name, const TextMetrics& metrics);

    // The tags' indices per row, in order.
    static std::vector<std::vector<std::size_t>> rows(const std::vector<double>& tagWidths,
                                                      double availableWidth = kAvailableWidth);
};

}  // namespace tovalo
