#pragma once

// A radio button drawn in the themed look: a ring in the accent colour when checked and the
// secondary label colour otherwise, the accent dot inside only when checked, then the label in
// the widget's text colour. Checkable and auto-exclusive like any radio button, so a
// QButtonGroup holds a row of them. Pressing it emits clicked(); the owner decides the rest.

#include <QAbstractButton>

#include "prefs/themed_look.h"

namespace tovalo::qt {

class QtRadioButton final : public QAbstractButton {
    Q_OBJECT

  public:
    explicit QtRadioButton(const QString& label, QWidget* parent = nullptr);

    void setLook(const ThemedLook& look);
    // The label's size in pixels (the shared look's by default).
    void setLabelPixelSize(int size);
    // Between the ring and the label (the shared look's by default).
    void setLabelSpacing(double spacing);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the ring is drawn, in the button's coordinates.
    QRectF ringRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  private:
    ThemedLook look_;
    double spacing_;
};

}  // namespace tovalo::qt
