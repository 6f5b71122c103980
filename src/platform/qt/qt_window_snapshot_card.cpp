/*
 * Draws one card of the window screen as a fixed-size widget. The constructor derives the height
 * from the fonts and a 16:9 picture box. paintEvent lays out shadow, fill, icon row, title,
 * picture and pin in that order. A left click released inside the card calls the tap callback, and
 * hover state from enter and leave events only changes how the card is painted.
 */
#include "platform/qt/qt_window_snapshot_card.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_menu_item_icon.h"

namespace tovalo::qt {
namespace {

// Card insets, gap between rows, icon side and corner radius, in logical pixels.
constexpr int kPadding = 12;
constexpr int kSpacing = 8;
constexpr int kIconSide = 16;
constexpr qreal kRadius = 8;

QFont sized(QFont font, int points, QFont::Weight weight = QFont::Normal) {
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

}  // namespace

QImage QtWindowSnapshotCard::pictureOf(const VideoFrameRef& frame) {
    // Zero-sized or missing frames give a null image, which paintEvent skips.
    if (!frame || frame->width() == 0 || frame->height() == 0) {
        return {};
    }
    // The copy made below detaches the image from the frame's buffer, so the picture outlives the
    // frame.
    const std::uint8_t* data = frame->data();
    if (data == nullptr) {
        return {};
    }
    // B, G, R, X bytes are Qt's RGB32 on little-endian machines.
    return QImage(data, static_cast<int>(frame->width()), static_cast<int>(frame->height()),
                  static_cast<qsizetype>(frame->bytesPerRow()), QImage::Format_RGB32)
        .copy();
}

QtWindowSnapshotCard::QtWindowSnapshotCard(const WindowSnapshotCardState& card, QImage picture,
                                           double cardWidth, std::function<void()> onTap,
                                           QWidget* parent)
    : QWidget(parent), card_(card), onTap_(std::move(onTap)), picture_(std::move(picture)) {
    if (card_.snapshot.appIcon) {
        icon_ = menuItemIcon(card_.snapshot.appIcon, Size{kIconSide, kIconSide})
                    .pixmap(kIconSide, kIconSide)
                    .toImage();
    }
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The width is floored to whole pixels; padding comes off both sides and the inner width never
    // goes below zero.
    const int width = static_cast<int>(std::floor(cardWidth));
    const int inner = std::max(0, width - 2 * kPadding);
    // Example: a card 300.7 wide gives width 300, inner 276 and picture height round(276 × 0.5625)
    // = 155.
    const int pictureHeight = static_cast<int>(std::lround(inner * 0.5625));
    const QFontMetrics nameMetrics(sized(font(), 14));
    const QFontMetrics titleMetrics(sized(font(), 12));
    // Stacks padding, the taller of icon and name line, a gap, one title line, a gap, the picture
    // and padding. pictureRect recomputes the same box from the widget's size.
    const int height = kPadding + std::max(kIconSide, nameMetrics.height()) + kSpacing +
                       titleMetrics.height() + kSpacing + pictureHeight + kPadding;
    setFixedSize(width, height);
    setToolTip(QString::fromStdString(card_.snapshot.title));
}

QRect QtWindowSnapshotCard::pictureRect() const {
    const int inner = std::max(0, width() - 2 * kPadding);
    const int pictureHeight = static_cast<int>(std::lround(inner * 0.5625));
    // The picture sits at the bottom, one padding above the card's lower edge.
    return QRect(kPadding, height() - kPadding - pictureHeight, inner, pictureHeight);
}

void QtWindowSnapshotCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor accent = colours.color(QPalette::Highlight);
    const bool selected = card_.isSelected;
    // Inset by 1.5 so the 1-pixel border is not cut at the widget's edges.
    const QRectF outline = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);

    // Soft shadow first, stronger while marked or hovered.
    const int lift = (selected || hovered_) ? 2 : 1;
    QColor shadow(0, 0, 0, (selected || hovered_) ? 60 : 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(outline.translated(0, lift), kRadius, kRadius);

    QColor fill = colours.color(QPalette::AlternateBase);
    QColor border = colours.color(QPalette::Mid);
    if (selected) {
        // The accent laid thinly over the page.
        fill = accent;
        // Alpha 46 of 255 leaves about 18% of the accent.
        fill.setAlpha(46);
        border = accent;
    } else if (hovered_) {
        fill = colours.color(QPalette::Midlight);
        border = accent.lighter(130);
    }
    if (fill.alpha() < 255) {
        // A tint lies over the page's own colour, not over the shadow.
        painter.setBrush(colours.color(QPalette::Base));
        painter.drawRoundedRect(outline, kRadius, kRadius);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(outline, kRadius, kRadius);

    // Icon and application name.
    int x = kPadding;
    const QFont nameFont = sized(font(), 14);
    const QFont titleFont = sized(font(), 12);
    const int rowHeight = std::max(kIconSide, QFontMetrics(nameFont).height());
    if (!icon_.isNull()) {
        painter.drawImage(QRect(x, kPadding + (rowHeight - kIconSide) / 2, kIconSide, kIconSide),
                          icon_);
        // 6 pixels lie between icon and name; without an icon the name starts at the padding.
        x += kIconSide + 6;
    }
    painter.setPen(colours.color(QPalette::Text));
    painter.setFont(nameFont);
    // Leaves 20 pixels at the right for the pin when pinned; never negative.
    const int textWidth = std::max(0, width() - x - kPadding - (card_.isPinned ? 20 : 0));
    painter.drawText(
        QRect(x, kPadding, textWidth, rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(nameFont).elidedText(QString::fromStdString(card_.snapshot.appName),
                                          Qt::ElideRight, textWidth));

    // The title, cut at its tail.
    painter.setFont(titleFont);
    painter.setPen(colours.color(QPalette::PlaceholderText));
    // The title row starts below the name row, matching the constructor's layout.
    const int titleTop = kPadding + rowHeight + kSpacing;
    const int titleWidth = std::max(0, width() - 2 * kPadding);
    painter.drawText(QRect(kPadding, titleTop, titleWidth, QFontMetrics(titleFont).height()),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(titleFont).elidedText(
                         QString::fromStdString(card_.snapshot.title), Qt::ElideRight, titleWidth));

    // The picture, filling its 16:9 box, corners rounded.
    const QRect box = pictureRect();
    if (!picture_.isNull() && !box.isEmpty()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), kRadius, kRadius);
        painter.save();
        painter.setClipPath(clip);
        // The picture is stretched to the box whatever its own aspect.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, picture_);
        painter.restore();
    }

    // A pinned window's pin in the top-trailing corner, tilted.
    if (card_.isPinned) {
        painter.save();
        // The pin's centre is 17 pixels from the right edge and 17 from the top. Drawing then
        // happens in coordinates rotated 30 degrees anticlockwise around it.
        painter.translate(width() - 10 - 7, 10 + 7);
        painter.rotate(-30);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        // Head circle above the origin, with a needle 2 wide and 8 long below it.
        painter.drawEllipse(QPointF(0, -3), 4.5, 4.5);
        painter.drawRect(QRectF(-1, 0, 2, 8));
        painter.restore();
    }
}

void QtWindowSnapshotCard::mouseReleaseEvent(QMouseEvent* event) {
    // Fires only when the left button is released over the card, so dragging off the card cancels
    // the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onTap_) {
        onTap_();
    }
}

void QtWindowSnapshotCard::enterEvent(QEnterEvent*) {
    // Repaints for the hover shadow and fill.
    hovered_ = true;
    update();
}

void QtWindowSnapshotCard::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

}  // namespace tovalo::qt
