/*
 * Turns a ThemedLook into a QPalette and keeps the application palette in step with it. The
 * constructor creates a ThemedLookWatch whose callback passes each look through paletteFor to the
 * given setter. paletteFor maps the look's window background and palette colours onto Qt's colour
 * roles for the active, inactive and disabled groups, resolving each colour through colorFor.
 * colorFor resolves the system secondary label against the appearance itself and takes the
 * components of every other colour unchanged.
 */
#include "platform/qt/qt_palette_binding.h"

#include <utility>

namespace tovalo::qt {

namespace {

// The palette has no primary text colour; these are the desktop's usual ones.
QColor primaryText(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(235, 235, 240) : QColor(29, 29, 31);
}

}  // namespace

// The setter is moved into the watch's callback, and the binding keeps only the watch, which lives
// as long as the binding.
QtPaletteBinding::QtPaletteBinding(ThemedLookWatch::Dependencies dependencies,
                                   SetPalette setPalette)
    : watch_(ThemedLookWatch::create(std::move(dependencies),
                                     [setPalette = std::move(setPalette)](const ThemedLook& look) {
                                         setPalette(paletteFor(look));
                                     })) {}

QColor QtPaletteBinding::colorFor(const Color& color, Appearance appearance) {
    // The secondary label is the primary text at half alpha, multiplied again by the colour's own
    // opacity: opacity 0.8 gives alpha 0.4.
    if (color.kind == Color::Kind::systemSecondaryLabel) {
        QColor resolved = primaryText(appearance);
        resolved.setAlphaF(static_cast<float>(0.5 * color.opacity));
        return resolved;
    }
    // Calibrated and sRGB components differ too little on screen to convert between them.
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.opacity));
}

QPalette QtPaletteBinding::paletteFor(const ThemedLook& look) {
    const Palette& colors = look.palette;
    const Appearance appearance = look.appearance;
    auto qcolor = [appearance](const Color& color) { return colorFor(color, appearance); };
    const QColor text = primaryText(appearance);
    const QColor window = qcolor(look.windowBackground);
    const QColor button = qcolor(colors.secondaryBackground);

    // Derives the bevel shades (light, mid, dark, shadow) from the button and window colours.
    QPalette palette(button, window);
    // The three groups get the same colours except for the four text roles, where the disabled
    // group uses the status text colour instead of the primary text.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, qcolor(colors.settingsCardBackground));
        palette.setColor(group, QPalette::AlternateBase, button);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ToolTipBase, qcolor(colors.settingsCardBackground));
        palette.setColor(group, QPalette::Highlight, qcolor(colors.accentColor));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, qcolor(colors.accentColor));
        palette.setColor(group, QPalette::LinkVisited, qcolor(colors.accentColor));
        palette.setColor(group, QPalette::PlaceholderText, qcolor(colors.secondaryTextColor));
        palette.setColor(group, QPalette::BrightText, Qt::white);
        const QColor groupText =
            group == QPalette::Disabled ? qcolor(colors.statusTextColor) : text;
        for (auto role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
            palette.setColor(group, role, groupText);
        }
    }
    return palette;
}

}  // namespace tovalo::qt
