#pragma once

// The simulated desktop's font metrics, counting the widths taken, so a test or a benchmark can
// tell a menu that was laid out again from one that was not.

#include <cstdint>

#include "platform/sim/sim_text_metrics.h"

namespace tovalo {

class CountingTextMetrics final : public TextMetrics {
  public:
    double lineHeight(const FontSpec& font) const override { return inner.lineHeight(font); }
    double width(std::string_view text, const FontSpec& font) const override {
        ++measurements;
        return inner.width(text, font);
    }

    sim::SimTextMetrics inner;
    mutable std::int64_t measurements = 0;
};

}  // namespace tovalo
