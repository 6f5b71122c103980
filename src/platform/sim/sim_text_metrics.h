#pragma once

// Predictable font metrics for tests: every character (code point, or ill-formed byte run) is
// half the point size wide, and a line is ceil(1.25 × point size) high. Menu and interface fonts
// measure alike.

#include "platform/text_metrics.h"

namespace tovalo::sim {

class SimTextMetrics final : public TextMetrics {
  public:
    double lineHeight(const FontSpec& font) const override;
    double width(std::string_view text, const FontSpec& font) const override;
};

}  // namespace tovalo::sim
