#pragma once

// A borderless text button (footer links) that shows the pointing hand while the pointer is on
// it and the arrow again once it leaves. The label is drawn in the colour and font it is given.

#include <QPushButton>

#include "screens/hover_cursor_button.h"

namespace tovalo::qt {

class QtHoverCursorButton final : public QPushButton {
    Q_OBJECT

  public:
    explicit QtHoverCursorButton(const QString& title, QWidget* parent = nullptr);

    void setForeground(const QColor& color);
    bool isHovering() const { return state_.isHovering(); }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void applyCursor(PointerCursor cursor);

    HoverCursorButton state_;
};

}  // namespace tovalo::qt
