#pragma once

// Paints the program's widgets in the themed look: turns it into a QPalette and hands that to
// `setPalette` (the application palette), at once and again at every change of the look. Widgets
// that draw with fixed colours (the overlay controls' white look) are not affected. Main thread;
// built by the program.

#include <QColor>
#include <QPalette>
#include <functional>
#include <memory>

#include "prefs/themed_look_watch.h"

namespace tovalo::qt {

class QtPaletteBinding {
  public:
    using SetPalette = std::function<void(const QPalette&)>;

    QtPaletteBinding(ThemedLookWatch::Dependencies dependencies, SetPalette setPalette);

    // The palette for `look`: windows, inputs, buttons, selection, links, tool tips and the
    // disabled texts all from the look's colours.
    static QPalette paletteFor(const ThemedLook& look);
    // `color` for a widget of `appearance`; the system secondary label is resolved there.
    static QColor colorFor(const Color& color, Appearance appearance);

  private:
    std::shared_ptr<ThemedLookWatch> watch_;
};

}  // namespace tovalo::qt
