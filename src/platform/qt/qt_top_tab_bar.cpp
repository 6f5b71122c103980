/*
 * Renders MainView's tab bar from the current state on each paint. It fills the window background,
 * then draws each TopTabBar item's tint, icon and elided label, with the icon-and-label block
 * centred vertically. Its size is TopTabBar's preferred size rounded up. A left-button release
 * maps to a tab through `tabAt`, using the same width as painting, and selects it. After `detach`,
 * painting and clicks do nothing.
 */
#include "platform/qt/qt_top_tab_bar.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <utility>

#include "platform/qt/qt_palette_binding.h"
#include "platform/qt/qt_tab_icon.h"

namespace tovalo::qt {

QtTopTabBar::QtTopTabBar(std::shared_ptr<MainView> view, QWidget* parent)
    : QWidget(parent), view_(std::move(view)) {
    // The bar stretches across the window but keeps its preferred height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize QtTopTabBar::sizeHint() const {
    const Size size = view_ ? view_->tabBar().preferredSize() : Size{};
    // Rounded up so fractional sizes are not clipped: 44.3 becomes 45.
    return QSize(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
}

QSize QtTopTabBar::minimumSizeHint() const {
    // The layout never gives the bar less than its preferred size.
    return sizeHint();
}

void QtTopTabBar::paintEvent(QPaintEvent* /*event*/) {
    if (!view_) {
        return;
    }
    // The state is read once, so colours, palette and appearance all come from one snapshot during
    // this paint.
    const MainViewState state = view_->state().get();
    const Appearance appearance = state.look.appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(),
                     QtPaletteBinding::colorFor(state.look.palette.windowBackground, appearance));
    QFont labelFont = font();
    // Pixel size, not points, so the label matches TopTabBar's pixel-based layout constants.
    labelFont.setPixelSize(static_cast<int>(TopTabBar::kLabelFontSize));
    painter.setFont(labelFont);
    const QFontMetricsF metrics(labelFont);
    // The block's height is used to centre icon and label together inside each tab.
    const double contentHeight =
        TopTabBar::kIconSize + TopTabBar::kIconLabelSpacing + metrics.height();

    // Items are laid out for the current width, the same width `tabAt` receives, so clicks hit
    // what is drawn.
    for (const auto& item : view_->tabBar().items(state.look.palette, width())) {
        const QRectF box(item.frame.minX(), item.frame.minY(), item.frame.width(),
                         item.frame.height());
        // A fully transparent background draws no tint.
        if (item.background.opacity > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QtPaletteBinding::colorFor(item.background, appearance));
            painter.drawRoundedRect(box, TopTabBar::kCornerRadius, TopTabBar::kCornerRadius);
        }
        const QColor foreground = QtPaletteBinding::colorFor(item.foreground, appearance);
        // If a tab is 60 tall and the block is 44, the icon starts 8 below the tab's top.
        const double top = box.top() + (box.height() - contentHeight) / 2;
        const QRectF icon(box.center().x() - TopTabBar::kIconSize / 2, top, TopTabBar::kIconSize,
                          TopTabBar::kIconSize);
        paintTabIcon(painter, icon, item.symbolName, foreground);
        const QRectF label(box.left(), top + TopTabBar::kIconSize + TopTabBar::kIconLabelSpacing,
                           box.width(), metrics.height());
        painter.setPen(foreground);
        // Long labels are cut with an ellipsis to the tab's width.
        painter.drawText(
            label, Qt::AlignHCenter | Qt::AlignTop,
            metrics.elidedText(QString::fromStdString(item.label), Qt::ElideRight, box.width()));
    }
}

void QtTopTabBar::mouseReleaseEvent(QMouseEvent* event) {
    // Detached bars and other buttons fall back to QWidget's handling.
    if (!view_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF at = event->position();
    if (auto tab = view_->tabBar().tabAt(Point{at.x(), at.y()}, width())) {
        // Keeps the view while the selection's observers rebuild pages.
        const auto view = view_;
        view->tabBar().select(*tab);
    }
}

}  // namespace tovalo::qt
