/*
 * Turns the core's selection state into QPainter drawing, flipping each bottom-left rectangle
 * against the height of the box it sits in. paintHud moves the painter to the panel's centre and
 * scales it, then draws in panel-local coordinates. The shadow and background come first, then the
 * labels, divider and app icon inside a rounded clip, then the close button outside it. Nested
 * save and restore calls keep each part's opacity, clip and composition mode out of the caller's
 * painter. imageOf reads only X11IconImage: raw ARGB pixels first, then a file path, then a theme
 * name.
 */
#include "platform/qt/qt_selection_painter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_text_metrics.h"
#include "platform/x11/x11_icon_image.h"

namespace tovalo::qt {
namespace {

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A label in the HUD panel (`panelHeight` high), cut at the tail to its frame.
void paintLabel(QPainter& painter, double panelHeight, const SelectionLabelState& label) {
    // Hidden, empty or zero-sized labels draw nothing.
    if (label.isHidden || label.text.empty() || label.frame.width() <= 0 ||
        label.frame.height() <= 0) {
        return;
    }
    const QFont font = QtTextMetrics::fontFor(label.font);
    const QRectF frame = QtSelectionPainter::flipped(label.frame, panelHeight);
    // Text wider than the frame is cut with an ellipsis at its right end.
    const QString text = QFontMetricsF(font).elidedText(QString::fromStdString(label.text),
                                                        Qt::ElideRight, frame.width());
    painter.setFont(font);
    painter.setPen(QtSelectionPainter::colorOf(label.color));
    painter.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// The shadow as layers of growing, fading rounded rectangles: a blur the size of `radius`
// without an offscreen pass.
void paintShadow(QPainter& painter, const QRectF& panel, const SelectionHudState& hud) {
    if (hud.shadowColor.alpha <= 0 || hud.shadowRadius <= 0) {
        return;
    }
    // The offset's y is negated because state coordinates point up while the painter's y points
    // down.
    const QRectF shadow = panel.translated(hud.shadowOffset.x, -hud.shadowOffset.y);
    // One layer for every two units of radius, at least one: a radius of 8 gives 4 layers.
    const int steps = std::max(1, static_cast<int>(std::ceil(hud.shadowRadius / 2)));
    QColor color = QtSelectionPainter::colorOf(hud.shadowColor);
    const double perStep = static_cast<double>(color.alphaF()) / steps;
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = hud.shadowRadius * i / steps;
        // Layers go from the widest to the tightest, with alpha perStep*(1-(i-1)/steps). With 4
        // steps and a shadow alpha of 0.4, perStep is 0.1 and the layers get 0.025, 0.05, 0.075
        // and 0.1, so the overlaps darken toward the panel.
        color.setAlphaF(static_cast<float>(perStep * (1.0 - static_cast<double>(i - 1) / steps)));
        painter.setBrush(color);
        // Each layer grows by grow/2 per side and widens its corner radius by the same amount, so
        // the curves stay nearly concentric.
        painter.drawPath(roundedRect(shadow.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
                                     hud.cornerRadius + grow / 2));
    }
}

// A circle with a cross: the close button when the icon theme has no such icon.
void paintCloseGlyph(QPainter& painter, const QRectF& frame, double size, const QColor& tint) {
    const QRectF circle(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(circle);
    // The cross is cut out of the circle, as in a filled symbol.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The stroke follows the size with at least 1: an 18-unit circle gets a width of 2.
    QPen pen(Qt::black, std::max(1.0, size / 9));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double arm = size * 0.18;
    const QPointF c = circle.center();
    painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void paintCloseButton(QPainter& painter, double panelHeight, const SelectionHudState& hud) {
    if (hud.closeButtonFrame.width() <= 0 || hud.closeButtonFrame.height() <= 0) {
        return;
    }
    const QRectF frame = QtSelectionPainter::flipped(hud.closeButtonFrame, panelHeight);
    // Falls back to the frame width when the state gives no icon size.
    const double size = hud.closeButtonIconSize > 0 ? hud.closeButtonIconSize : frame.width();
    const QColor tint = QtSelectionPainter::colorOf(hud.closeButtonTint);
    // Drawn into its own image so the tint and the cut-out touch nothing beneath.
    const int side = static_cast<int>(std::ceil(std::max(frame.width(), frame.height())));
    // Twice the frame's larger side at device pixel ratio 2: a 24x20 frame gives a 48x48 image
    // that draws back as 24x24 logical units.
    QImage button(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    button.setDevicePixelRatio(2);
    button.fill(Qt::transparent);
    {
        QPainter p(&button);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF local(0, 0, side, side);
        const QIcon icon = QIcon::fromTheme(QString::fromStdString(hud.closeButtonIconName));
        if (!icon.isNull()) {
            const QRectF iconRect(local.center().x() - size / 2, local.center().y() - size / 2,
                                  size, size);
            icon.paint(&p, iconRect.toAlignedRect());
            // SourceIn keeps the icon's alpha and replaces its colours with the tint, recolouring
            // a theme icon in one step.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(local, tint);
        } else {
            paintCloseGlyph(p, local, size, tint);
        }
    }
    painter.drawImage(QRectF(frame.topLeft(), QSizeF(side, side)), button);
}

}  // namespace

QRectF QtSelectionPainter::flipped(const Rect& rect, double height) {
    // E.g. a rect at y 10, 30 high, in a 100-high box has maxY 40, so its Qt top is 100 - 40 = 60.
    return QRectF(rect.minX(), height - rect.maxY(), rect.width(), rect.height());
}

QColor QtSelectionPainter::colorOf(const RgbaColor& color) {
    // Components are taken as fractions from 0 to 1.
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

void QtSelectionPainter::paintDimming(QPainter& painter, const QSizeF& size,
                                      const SelectionCaptureSurfaceState& state) {
    QPainterPath path;
    path.addRect(QRectF(QPointF(0, 0), size));
    if (state.hole) {
        path.addRoundedRect(flipped(*state.hole, size.height()), state.holeCornerRadius,
                            state.holeCornerRadius);
        // Under the odd-even rule the hole inside the full rectangle stays unfilled, so the screen
        // shows through undimmed.
        path.setFillRule(Qt::OddEvenFill);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colorOf(state.dimColor));
    painter.restore();
}

void QtSelectionPainter::paintHud(QPainter& painter, double surfaceHeight,
                                  const SelectionHudState& hud) {
    if (hud.isHidden || hud.opacity <= 0 || hud.panelFrame.width() <= 0 ||
        hud.panelFrame.height() <= 0) {
        return;
    }
    const QRectF panel = flipped(hud.panelFrame, surfaceHeight);
    const double h = panel.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(std::clamp(hud.opacity, 0.0, 1.0));
    // Scaled about the panel's centre.
    painter.translate(panel.center());
    painter.scale(hud.scale, hud.scale);
    // After the scale this puts the origin at the panel's top-left, so local is the panel and
    // every part below flips against its height h.
    painter.translate(-panel.width() / 2, -panel.height() / 2);
    const QRectF local(0, 0, panel.width(), h);

    // The shadow goes first so the panel's background covers its inner part.
    paintShadow(painter, local, hud);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorOf(hud.background));
    painter.drawPath(roundedRect(local, hud.cornerRadius));

    painter.save();
    // Labels, divider and icon are clipped to the rounded panel; the close button is drawn after
    // the restore, outside this clip.
    painter.setClipPath(roundedRect(local, hud.cornerRadius));
    paintLabel(painter, h, hud.title);
    paintLabel(painter, h, hud.subtitle);
    if (!hud.isDividerHidden) {
        painter.fillRect(flipped(hud.dividerFrame, h), colorOf(hud.dividerColor));
    }
    if (!hud.isAppIconHidden && hud.appIconFrame.width() > 0) {
        const QImage icon = imageOf(hud.appIcon);
        if (!icon.isNull()) {
            const QRectF frame = flipped(hud.appIconFrame, h);
            // The icon keeps its aspect ratio and is centred in its frame: a 64x32 icon in a 32x32
            // frame draws 32x16, 8 units from the top.
            QSizeF fitted = QSizeF(icon.size()).scaled(frame.size(), Qt::KeepAspectRatio);
            const QRectF target(frame.center().x() - fitted.width() / 2,
                                frame.center().y() - fitted.height() / 2, fitted.width(),
                                fitted.height());
            painter.save();
            // Multiplied by the HUD's opacity, so a fading HUD fades its icon too.
            painter.setOpacity(painter.opacity() * std::clamp(hud.appIconAlpha, 0.0, 1.0));
            // Intersected with the panel clip, so the icon gets its own rounded corners inside the
            // panel.
            painter.setClipPath(roundedRect(frame, hud.appIconCornerRadius), Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, icon);
            painter.restore();
        }
    }
    paintLabel(painter, h, hud.appName);
    paintLabel(painter, h, hud.windowTitle);
    painter.restore();
    paintCloseButton(painter, h, hud);
    painter.restore();
}

void QtSelectionPainter::paintOutline(QPainter& painter, double height,
                                      const SelectionOutlineSurfaceState& state) {
    if (state.alpha <= 0 || state.outlineRect.width() <= 0 || state.outlineRect.height() <= 0) {
        return;
    }
    // Flipped against the given height, which for a capture widget is the frame's height after the
    // painter moved to the frame's corner.
    const QPainterPath path = roundedRect(flipped(state.outlineRect, height), state.cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(state.alpha, 0.0, 1.0));
    painter.fillPath(path, colorOf(state.fill));
    QPen pen(colorOf(state.stroke), state.lineWidth);
    painter.strokePath(path, pen);
    painter.restore();
}

QImage QtSelectionPainter::imageOf(const ImageRef& image) {
    const auto* icon = dynamic_cast<const x11::X11IconImage*>(image.get());
    // Any other image type has no picture here and gives a null QImage.
    if (!icon) {
        return {};
    }
    if (icon->hasPixels()) {
        const Size size = icon->size();
        QImage pixels(static_cast<int>(size.width), static_cast<int>(size.height),
                      QImage::Format_ARGB32);
        const auto& argb = icon->argbPixels();
        const auto width = static_cast<std::size_t>(pixels.width());
        // A buffer smaller than the stated size returns null instead of being read.
        if (argb.size() < width * static_cast<std::size_t>(pixels.height())) {
            return {};
        }
        for (int y = 0; y < pixels.height(); ++y) {
            // Copies width values for each row into that row's scan line.
            std::copy_n(argb.data() + static_cast<std::size_t>(y) * width, width,
                        reinterpret_cast<std::uint32_t*>(pixels.scanLine(y)));
        }
        return pixels;
    }
    if (!icon->path().empty()) {
        // A file path wins over a theme name; both are rendered at 64x64.
        return QIcon(QString::fromStdString(icon->path())).pixmap(64, 64).toImage();
    }
    return QIcon::fromTheme(QString::fromStdString(icon->themeName())).pixmap(64, 64).toImage();
}

}  // namespace tovalo::qt
