/*
 * Wraps a flat push button whose cursor follows a separate hover state object: enter and leave
 * events update that state, and the cursor it returns is applied before the base handler runs.
 */
#include "platform/qt/qt_hover_cursor_button.h"

#include <QEnterEvent>

namespace tovalo::qt {

QtHoverCursorButton::QtHoverCursorButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {
    setFlat(true);
    setAttribute(Qt::WA_Hover);
    // Only the label: no bevel, no frame, no focus ring.
    setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
}

void QtHoverCursorButton::setForeground(const QColor& color) {
    QPalette colors = palette();
    // Only the Active and Inactive groups are recoloured; the Disabled group keeps its own text
    // colour.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colors.setColor(group, QPalette::ButtonText, color);
    }
    setPalette(colors);
}

void QtHoverCursorButton::enterEvent(QEnterEvent* event) {
    applyCursor(state_.pointerEntered());
    QPushButton::enterEvent(event);
}

void QtHoverCursorButton::leaveEvent(QEvent* event) {
    applyCursor(state_.pointerLeft());
    QPushButton::leaveEvent(event);
}

void QtHoverCursorButton::applyCursor(PointerCursor cursor) {
    setCursor(cursor == PointerCursor::pointingHand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace tovalo::qt
