/*
 * Draws and drives an overlay's control bar, a native child widget holding a close button, a mode
 * menu button with a chevron and, while a countdown runs, a clock and the time left. Each state
 * change from the controls' sink resizes the bar to its content, cuts it to its rounded outline
 * and places it in the state's corner. It also opens, closes or refreshes the popup menu and
 * reports the outline to a QtPanelWidget parent as the controls area. An event filter on the
 * overlay moves the bar again when the overlay is resized. Painting reads the current state and
 * the controls' alpha, and presses and hover changes go back to the controls.
 */
#include "platform/qt/qt_overlay_control_bar.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "pinning/overlay_control_bar_layout.h"
#include "pinning/overlay_controls.h"
#include "platform/qt/qt_overlay_menu.h"
#include "platform/qt/qt_overlay_symbols.h"
#include "platform/qt/qt_panel_widget.h"

namespace tovalo::qt {
namespace {

using Layout = OverlayControlBarLayout;

QColor toQColor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.opacity));
}

// Monospaced text keeps the countdown's digits at equal widths, so countdownWidth's measure
// matches what is painted.
QFont pointFont(double size, bool monospaced = false) {
    QFont font;
    // One point to a logical pixel, as the core's measures are.
    font.setPixelSize(static_cast<int>(std::lround(size)));
    if (monospaced) {
        font.setStyleHint(QFont::Monospace);
        font.setFamily(QStringLiteral("monospace"));
    }
    return font;
}

// The symbols' boxes: the mode symbol inside its 20-wide button, the chevron at its font size.
constexpr double kSymbolSize = 16;
constexpr double kCloseSymbolSize = 14;
// Between the countdown's clock and its time.
constexpr double kClockGap = 3;

int chevronWidth() {
    return static_cast<int>(Layout::kChevronFontSize);
}

// A size-by-size square centred in `within`; the box may stick out of `within` when size is
// larger.
QRectF centredBox(const QRectF& within, double size) {
    QRectF box(0, 0, size, size);
    box.moveCenter(within.center());
    return box;
}

}  // namespace

QtOverlayControlBar::QtOverlayControlBar(std::shared_ptr<OverlayControls> controls,
                                         QWidget* overlay)
    : QWidget(overlay), controls_(std::move(controls)) {
    setObjectName(QStringLiteral("overlayControlBar"));
    // WA_Hover makes Qt deliver the enter and leave events that drive hover reporting.
    setAttribute(Qt::WA_Hover);
    // The picture may be composited by a native child window, which would cover a widget
    // painted into the overlay itself; a native window of its own stacks above it.
    setAttribute(Qt::WA_NativeWindow);
    setMouseTracking(true);
    // The filter lets the bar follow the overlay's resizes (see eventFilter).
    overlay->installEventFilter(this);
    // The subscription is kept for the bar's lifetime and reset first in the destructor, so no
    // state callback reaches a bar that is being torn down.
    stateChanges_ =
        controls_->state().sink([this](const OverlayControlsState& state) { stateChanged(state); });
    show();
}

QtOverlayControlBar::~QtOverlayControlBar() {
    stateChanges_.reset();
    // QPointer reads null once the menu has been deleted, for example after its own deleteLater,
    // so only a live menu is deleted here.
    delete menu_.data();
}

QtOverlayMenu* QtOverlayControlBar::menu() const {
    return menu_.data();
}

// The close button sits at the padding's offset from the bar's top-left corner.
QRect QtOverlayControlBar::closeButtonRect() const {
    return QRect(static_cast<int>(Layout::kHorizontalPadding),
                 static_cast<int>(Layout::kVerticalPadding), static_cast<int>(Layout::kButtonWidth),
                 static_cast<int>(Layout::kButtonHeight));
}

QRect QtOverlayControlBar::menuButtonRect() const {
    // Left edge: the column after the close button, then one spacing, a one-pixel divider and
    // another spacing. With padding 8, button width 20 and spacing 4, close spans x 8 to 27 and
    // the menu button starts at 27 + 1 + 8 + 1 = 37.
    const int left = closeButtonRect().right() + 1 + 2 * static_cast<int>(Layout::kSpacing) + 1;
    // The mode symbol's button width, the padding before the chevron, and a chevron box as wide as
    // the chevron's font size.
    const int width =
        static_cast<int>(Layout::kButtonWidth + Layout::kChevronPadding) + chevronWidth();
    return QRect(left, closeButtonRect().top(), width, closeButtonRect().height());
}

// Clock box at the font size, the gap, the measured text advance and padding on both sides,
// rounded up; 0 when no countdown runs.
int QtOverlayControlBar::countdownWidth() const {
    const auto text = controls_->state().get().countdownText;
    if (!text) {
        return 0;
    }
    const QFontMetricsF metrics(pointFont(Layout::kCountdownFontSize, true));
    return static_cast<int>(std::ceil(Layout::kCountdownFontSize + kClockGap +
                                      metrics.horizontalAdvance(QString::fromStdString(*text)) +
                                      2 * Layout::kCountdownPadding));
}

void QtOverlayControlBar::stateChanged(const OverlayControlsState& state) {
    // The bar ends one padding after the menu button; while counting down, a divider section and
    // the countdown are added after it.
    int width = menuButtonRect().right() + 1 + static_cast<int>(Layout::kHorizontalPadding);
    if (state.countdownText) {
        width += 2 * static_cast<int>(Layout::kSpacing) + 1 + countdownWidth();
    }
    resize(width, static_cast<int>(Layout::kButtonHeight + 2 * Layout::kVerticalPadding));
    // Only the rounded bar exists on screen (its own window would be square).
    setMask(outline());
    setToolTip(state.countdownText ? QString::fromStdString(state.countdownTooltip) : QString());
    // Placing comes after resizing, because the bar's origin depends on its own size in the
    // trailing and bottom corners.
    place();
    if (state.isMenuOpen && !menu_) {
        menu_ = new QtOverlayMenu(controls_, this);
        menu_->popUp();
    } else if (!state.isMenuOpen && menu_) {
        auto* menu = menu_.data();
        menu_ = nullptr;
        menu->closeQuietly();
    } else if (menu_) {
        // An open menu redraws itself from every later state.
        menu_->render(state);
    }
    overlayChanged();
}

void QtOverlayControlBar::overlayChanged() {
    if (auto* panel = qobject_cast<QtPanelWidget*>(parentWidget())) {
        // The region is given in the panel's coordinates, hence the shift by pos(), and is empty
        // while the controls are fully transparent.
        panel->setControlsArea(controls_->controlAlpha() > 0 ? outline().translated(pos())
                                                             : QRegion());
    }
    update();
}

QRegion QtOverlayControlBar::outline() const {
    QPainterPath path;
    // The radius is capped at half the height, so a short bar gets semicircular ends rather than a
    // distorted shape.
    const double radius = std::min(Layout::kCornerRadius, height() / 2.0);
    path.addRoundedRect(QRectF(rect()), radius, radius);
    // The filled polygon becomes a pixel region, so the mask's curved edges follow whole pixels.
    return QRegion(path.toFillPolygon().toPolygon());
}

void QtOverlayControlBar::place() {
    auto* overlay = parentWidget();
    const auto origin = Layout::barOrigin(Size(overlay->width(), overlay->height()),
                                          Size(width(), height()), controls_->state().get().corner);
    // barOrigin works in fractional units; the origin is rounded to whole pixels for move.
    move(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(origin.y)));
    // Raising keeps the bar above the overlay's other children.
    raise();
    overlayChanged();
}

bool QtOverlayControlBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // The event is only observed; the base result lets it reach the overlay as usual.
    return QWidget::eventFilter(watched, event);
}

void QtOverlayControlBar::paintEvent(QPaintEvent* /*event*/) {
    const auto state = controls_->state().get();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The controls' alpha fades everything painted below, including the symbols and the countdown
    // text.
    painter.setOpacity(controls_->controlAlpha());
    // The rectangle is inset by half the stroke width, so the whole stroke lies inside the widget
    // and inside the mask.
    const QRectF outline =
        QRectF(rect()).adjusted(Layout::kStrokeWidth / 2, Layout::kStrokeWidth / 2,
                                -Layout::kStrokeWidth / 2, -Layout::kStrokeWidth / 2);
    painter.setPen(QPen(toQColor(Layout::kStroke), Layout::kStrokeWidth));
    painter.setBrush(toQColor(Layout::kFill));
    const double radius = std::min(Layout::kCornerRadius, outline.height() / 2);
    painter.drawRoundedRect(outline, radius, radius);

    const QColor ink(40, 40, 40);
    drawOverlaySymbol(painter, centredBox(QRectF(closeButtonRect()), kCloseSymbolSize), "xmark");

    const double dividerTop = (height() - Layout::kDividerHeight) / 2;
    auto divider = [&](double x) {
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.drawLine(QPointF(x, dividerTop), QPointF(x, dividerTop + Layout::kDividerHeight));
    };
    // The extra 0.5 puts the one-pixel line on a pixel centre, in the column menuButtonRect leaves
    // between its two spacings.
    divider(closeButtonRect().right() + 1 + Layout::kSpacing + 0.5);

    const QRect menuRect = menuButtonRect();
    drawOverlaySymbol(
        painter,
        centredBox(QRectF(menuRect.left(), menuRect.top(), Layout::kButtonWidth, menuRect.height()),
                   kSymbolSize),
        state.modeSymbol);
    drawOverlaySymbol(
        painter,
        centredBox(QRectF(menuRect.left() + Layout::kButtonWidth + Layout::kChevronPadding,
                          menuRect.top(), chevronWidth(), menuRect.height()),
                   Layout::kChevronFontSize),
        "chevron.down");

    if (state.countdownText) {
        const double dividerX = menuRect.right() + 1 + Layout::kSpacing + 0.5;
        divider(dividerX);
        // The clock, then the time.
        const double left = dividerX + Layout::kSpacing + 0.5 + Layout::kCountdownPadding;
        drawOverlaySymbol(painter,
                          centredBox(QRectF(left, 0, Layout::kCountdownFontSize, height()),
                                     Layout::kCountdownFontSize),
                          "clock");
        const double textLeft = left + Layout::kCountdownFontSize + kClockGap;
        painter.setPen(ink);
        painter.setFont(pointFont(Layout::kCountdownFontSize, true));
        // The text box runs from after the clock and gap to the countdown area's end less its
        // padding, so the time is centred in what countdownWidth measured for it.
        painter.drawText(QRectF(textLeft, 0,
                                dividerX + Layout::kSpacing + 0.5 + countdownWidth() -
                                    Layout::kCountdownPadding - textLeft,
                                height()),
                         Qt::AlignCenter, QString::fromStdString(*state.countdownText));
    }
}

void QtOverlayControlBar::mousePressEvent(QMouseEvent* event) {
    // Taken here, so the overlay behind never sees a press on its bar.
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Forwarding may close the overlay, taking this bar with it.
    auto controls = controls_;
    if (closeButtonRect().contains(point)) {
        controls->closeTapped();
    } else if (menuButtonRect().contains(point)) {
        controls->menuButtonTapped();
    }
}

void QtOverlayControlBar::enterEvent(QEnterEvent* event) {
    // overlayChanged runs after the hover report, so the redraw and the controls area use the
    // alpha the controls give after the change.
    controls_->setHoveringControls(true);
    overlayChanged();
    QWidget::enterEvent(event);
}

void QtOverlayControlBar::leaveEvent(QEvent* event) {
    controls_->setHoveringControls(false);
    overlayChanged();
    QWidget::leaveEvent(event);
}

}  // namespace tovalo::qt
