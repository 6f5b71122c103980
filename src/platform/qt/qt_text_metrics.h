#pragma once

// Font metrics of the fonts the Qt front draws with: the menu font (QMenu's) for menus, the
// application font otherwise, at the requested point size. Main thread.

#include <QFont>

#include "platform/text_metrics.h"

namespace tovalo::qt {

class QtTextMetrics final : public TextMetrics {
  public:
    // The font these metrics measure, for drawing the text they measured.
    static QFont fontFor(const FontSpec& font);

    double lineHeight(const FontSpec& font) const override;
    double width(std::string_view text, const FontSpec& font) const override;
};

}  // namespace tovalo::qt
