/*
 * Wraps tag widths greedily into rows of indices; the widths come from tagWidth, and the caller
 * maps each index back to its tag.
 */
#include "screens/excluded_app_tag_layout.h"

namespace tovalo {

double ExcludedAppTagLayout::tagWidth(std::string_view name, const TextMetrics& metrics) {
    return metrics.width(name, FontSpec{FontRole::interface, kFontSize, false}) + kExtraWidth;
}

std::vector<std::vector<std::size_t>> ExcludedAppTagLayout::rows(
    const std::vector<double>& tagWidths, double availableWidth) {
    std::vector<std::vector<std::size_t>> rows;
    double used = 0;
    for (std::size_t i = 0; i < tagWidths.size(); ++i) {
        const double width = tagWidths[i];
        // Example at a width of 400: widths 200, 150 and 100 reach 356 on the first row, and
        // adding the third would make 462, so the rows are {0,1} and {2}. An empty input gives no
        // rows.
        if (rows.empty() || (!rows.back().empty() && used + kSpacing + width > availableWidth)) {
            rows.push_back({i});
            used = width;
            continue;
        }
        used += kSpacing + width;
        rows.back().push_back(i);
    }
    return rows;
}

}  // namespace tovalo
