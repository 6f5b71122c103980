#pragma once

// One-line labels whose text must fit their width: cut at the tail with "…", measured with the
// desktop's font metrics, on character boundaries.

#include <string>
#include <string_view>

#include "platform/text_metrics.h"

namespace tovalo {

// `text` when it fits `width`; otherwise its longest beginning that fits together with "…"
// (just "…" when nothing does, empty when not even that fits).
std::string truncatedAtTail(std::string_view text, double width, const FontSpec& font,
                            const TextMetrics& metrics);

}  // namespace tovalo
