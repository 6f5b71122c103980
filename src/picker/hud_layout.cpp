/*
 * Computes the HUD panel's size and position from line heights and flags, then stacks its parts
 * from the top down in panel coordinates with a bottom-left origin. The order is title, optional
 * subtitle, optional divider and application section, with the close button in the top-right
 * corner. The panel's height grows with each section shown; its width depends only on the screen.
 */
#include "picker/hud_layout.h"

#include <algorithm>

#include "picker/hud_metrics.h"

namespace tovalo {

HudLayout layoutHud(const HudLayoutInput& in) {
    using namespace hud;
    const double screenWidth = in.bounds.width;
    const double screenHeight = in.bounds.height;
    const double w = std::min(screenWidth - 2 * screenMargin, preferredWidth);
    const double c = w - 2 * horizontalPadding;
    const double tw = c - closeButtonSize - closeButtonSpacing;
    const double th = in.titleLine;
    const double sh = in.subtitleLine;
    // The application section is as tall as its two text lines or the icon, whichever is larger;
    // e.g. 16 + 2 + 14 = 32 beats the 28-point icon.
    const double a = std::max(in.appNameLine + textStackSpacing + in.windowTitleLine, appIconSize);

    double textBlock = verticalPaddingTop + th;
    if (sh > 0) {
        textBlock += titleSubtitleSpacing + sh;
    }
    double h = textBlock + verticalPaddingBottom;
    if (in.shouldShowAppDetails) {
        h += subtitleDividerSpacing + dividerHeight + dividerAppSpacing + a;
    }
    // Centred, but clamped to keep the screen margin. On a 300-point screen, w = 268 and x = 16.
    const double x =
        std::max(screenMargin, std::min(screenWidth - w - screenMargin, (screenWidth - w) / 2));
    const double y = screenHeight - topMargin - h;

    HudLayout layout;
    layout.panel = Rect(x, y, w, h);
    layout.title = Rect(horizontalPadding, h - verticalPaddingTop - th, tw, th);
    // cursor tracks the bottom of the last row placed, so each later row goes below it.
    double cursor = layout.title.minY();
    if (sh > 0) {
        layout.subtitle = Rect(horizontalPadding, cursor - titleSubtitleSpacing - sh, tw, sh);
        cursor = std::min(cursor, layout.subtitle.minY());
    }
    if (in.shouldShowAppDetails) {
        layout.divider = Rect(horizontalPadding, cursor - subtitleDividerSpacing - dividerHeight, c,
                              dividerHeight);
        const double bottom = layout.divider.minY() - dividerAppSpacing - a;
        double textX = horizontalPadding;
        if (in.showsIcon) {
            layout.icon =
                Rect(horizontalPadding, bottom + (a - appIconSize) / 2, appIconSize, appIconSize);
            textX = layout.icon.maxX() + iconTextSpacing;
        }
        // Without candidate detail, both text rectangles get zero width.
        const double textWidth = in.detailHasContent ? c - (textX - horizontalPadding) : 0;
        layout.appName = Rect(textX, bottom + a - in.appNameLine, textWidth, in.appNameLine);
        layout.windowTitle =
            Rect(textX, layout.appName.minY() - textStackSpacing - in.windowTitleLine, textWidth,
                 in.windowTitleLine);
    }
    layout.closeButton =
        Rect(w - horizontalPadding - closeButtonSize, h - verticalPaddingTop - closeButtonSize,
             closeButtonSize, closeButtonSize);
    return layout;
}

}  // namespace tovalo
