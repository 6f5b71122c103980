#pragma once

// Port to the desktop's font metrics, for views whose layout the core computes: the height of
// one line and the width of a single line of text, in points. The backend measures with the
// fonts it draws with (the menu font for menus, the interface font otherwise); the simulated
// desktop uses fixed, predictable metrics. Main thread.

#include <string_view>

namespace tovalo {

enum class FontRole {
    menu,       // the menus' font (tray menu, window list)
    interface,  // the interface font of panels and windows
};

struct FontSpec {
    FontRole role = FontRole::interface;
    double pointSize = 13.0;
    bool bold = false;

    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

class TextMetrics {
  public:
    virtual ~TextMetrics() = default;

    // ceil(ascent + descent + leading) of the font.
    virtual double lineHeight(const FontSpec& font) const = 0;

    // Width of `text` (UTF-8) set on one line in the font.
    virtual double width(std::string_view text, const FontSpec& font) const = 0;
};

}  // namespace tovalo
