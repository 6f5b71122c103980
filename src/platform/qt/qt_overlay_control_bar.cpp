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
#include "platform/qt/qt_panel_widget.h"

namespace tovalo::qt {
namespace {

using Layout = OverlayControlBarLayout;

QColor toQColor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.opacity));
}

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

int chevronWidth() {
    return static_cast<int>(std::ceil(
        QFontMetricsF(pointFont(Layout::kChevronFontSize)).horizontalAdvance(QChar(0x25BE))));
}

// The mode's symbol: a pointer arrow with rays (hover), with a click mark (click), or a crossed
// lock (none).
void drawModeSymbol(QPainter& painter, const QRectF& box, const std::string& symbol) {
    painter.save();
    painter.translate(box.center() - QPointF(6, 7));
    const QColor ink(40, 40, 40);
    painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (symbol == "lock.slash") {
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(3, 0, 6, 8), 0, 180 * 16);
        painter.drawLine(QPointF(3, 4), QPointF(3, 6));
        painter.drawLine(QPointF(9, 4), QPointF(9, 6));
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(1.5, 6, 9, 7), 1.5, 1.5);
        painter.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, 0), QPointF(12, 14));
        painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, 0), QPointF(12, 14));
    } else {
        QPainterPath arrow;
        arrow.moveTo(4, 3);
        arrow.lineTo(4, 14);
        arrow.lineTo(6.8, 11.4);
        arrow.lineTo(8.8, 15);
        arrow.lineTo(10.4, 14.2);
        arrow.lineTo(8.6, 10.6);
        arrow.lineTo(12, 10.4);
        arrow.closeSubpath();
        painter.setBrush(ink);
        painter.drawPath(arrow);
        if (symbol == "cursorarrow.click") {
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(4, 3), 2.6, 2.6);
        } else {
            painter.drawLine(QPointF(1.5, 0.5), QPointF(2.5, 1.5));
            painter.drawLine(QPointF(0, 3), QPointF(1.5, 3));
            painter.drawLine(QPointF(4, 0), QPointF(4, -1));
        }
    }
    painter.restore();
}

}  // namespace

QtOverlayControlBar::QtOverlayControlBar(std::shared_ptr<OverlayControls> controls,
                                         QWidget* overlay)
    : QWidget(overlay), controls_(std::move(controls)) {
    setObjectName(QStringLiteral("overlayControlBar"));
    setAttribute(Qt::WA_Hover);
    // The picture may be composited by a native child window, which would cover a widget
    // painted into the overlay itself; a native window of its own stacks above it.
    setAttribute(Qt::WA_NativeWindow);
    setMouseTracking(true);
    overlay->installEventFilter(this);
    stateChanges_ =
        controls_->state().sink([this](const OverlayControlsState& state) { stateChanged(state); });
    show();
}

QtOverlayControlBar::~QtOverlayControlBar() {
    stateChanges_.reset();
    delete menu_.data();
}

QtOverlayMenu* QtOverlayControlBar::menu() const {
    return menu_.data();
}

QRect QtOverlayControlBar::closeButtonRect() const {
    return QRect(static_cast<int>(Layout::kHorizontalPadding),
                 static_cast<int>(Layout::kVerticalPadding), static_cast<int>(Layout::kButtonWidth),
                 static_cast<int>(Layout::kButtonHeight));
}

QRect QtOverlayControlBar::menuButtonRect() const {
    const int left = closeButtonRect().right() + 1 + 2 * static_cast<int>(Layout::kSpacing) + 1;
    const int width =
        static_cast<int>(Layout::kButtonWidth + Layout::kChevronPadding) + chevronWidth();
    return QRect(left, closeButtonRect().top(), width, closeButtonRect().height());
}

int QtOverlayControlBar::countdownWidth() const {
    const auto text = controls_->state().get().countdownText;
    if (!text) {
        return 0;
    }
    const QFontMetricsF metrics(pointFont(Layout::kCountdownFontSize, true));
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(QString::fromStdString(*text)) +
                                      2 * Layout::kCountdownPadding));
}

void QtOverlayControlBar::stateChanged(const OverlayControlsState& state) {
    int width = menuButtonRect().right() + 1 + static_cast<int>(Layout::kHorizontalPadding);
    if (state.countdownText) {
        width += 2 * static_cast<int>(Layout::kSpacing) + 1 + countdownWidth();
    }
    resize(width, static_cast<int>(Layout::kButtonHeight + 2 * Layout::kVerticalPadding));
    // Only the rounded bar exists on screen (its own window would be square).
    QPainterPath outline;
    const double radius = std::min(Layout::kCornerRadius, height() / 2.0);
    outline.addRoundedRect(QRectF(rect()), radius, radius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    setToolTip(state.countdownText ? QString::fromStdString(state.countdownTooltip) : QString());
    place();
    if (state.isMenuOpen && !menu_) {
        menu_ = new QtOverlayMenu(controls_, this);
        menu_->popUp();
    } else if (!state.isMenuOpen && menu_) {
        auto* menu = menu_.data();
        menu_ = nullptr;
        menu->closeQuietly();
    } else if (menu_) {
        menu_->render(state);
    }
    overlayChanged();
}

void QtOverlayControlBar::overlayChanged() {
    if (auto* panel = qobject_cast<QtPanelWidget*>(parentWidget())) {
        panel->setControlsArea(controls_->controlAlpha() > 0 ? geometry() : QRect());
    }
    update();
}

void QtOverlayControlBar::place() {
    auto* overlay = parentWidget();
    const auto origin = Layout::barOrigin(Size(overlay->width(), overlay->height()),
                                          Size(width(), height()), controls_->state().get().corner);
    move(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(origin.y)));
    raise();
    overlayChanged();
}

bool QtOverlayControlBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void QtOverlayControlBar::paintEvent(QPaintEvent* /*event*/) {
    const auto state = controls_->state().get();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(controls_->controlAlpha());
    const QRectF outline =
        QRectF(rect()).adjusted(Layout::kStrokeWidth / 2, Layout::kStrokeWidth / 2,
                                -Layout::kStrokeWidth / 2, -Layout::kStrokeWidth / 2);
    painter.setPen(QPen(toQColor(Layout::kStroke), Layout::kStrokeWidth));
    painter.setBrush(toQColor(Layout::kFill));
    const double radius = std::min(Layout::kCornerRadius, outline.height() / 2);
    painter.drawRoundedRect(outline, radius, radius);

    const QColor ink(40, 40, 40);
    // Close: a cross.
    const QPointF closeCenter = QRectF(closeButtonRect()).center();
    painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(closeCenter + QPointF(-4, -4), closeCenter + QPointF(4, 4));
    painter.drawLine(closeCenter + QPointF(-4, 4), closeCenter + QPointF(4, -4));

    const double dividerTop = (height() - Layout::kDividerHeight) / 2;
    auto divider = [&](double x) {
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.drawLine(QPointF(x, dividerTop), QPointF(x, dividerTop + Layout::kDividerHeight));
    };
    divider(closeButtonRect().right() + 1 + Layout::kSpacing + 0.5);

    const QRect menuRect = menuButtonRect();
    drawModeSymbol(painter,
                   QRectF(menuRect.left(), menuRect.top(), Layout::kButtonWidth, menuRect.height()),
                   state.modeSymbol);
    painter.setPen(ink);
    painter.setFont(pointFont(Layout::kChevronFontSize));
    painter.drawText(QRectF(menuRect.left() + Layout::kButtonWidth + Layout::kChevronPadding,
                            menuRect.top(), chevronWidth(), menuRect.height()),
                     Qt::AlignCenter, QString(QChar(0x25BE)));

    if (state.countdownText) {
        const double dividerX = menuRect.right() + 1 + Layout::kSpacing + 0.5;
        divider(dividerX);
        painter.setPen(ink);
        painter.setFont(pointFont(Layout::kCountdownFontSize, true));
        painter.drawText(QRectF(dividerX + Layout::kSpacing + 0.5, 0, countdownWidth(), height()),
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
