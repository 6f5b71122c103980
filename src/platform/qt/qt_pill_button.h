#pragma once

// A checkable button drawn as a pill in the themed look (display buttons, settings tabs): the
// accent fill and white label when checked, the secondary background with the card border
// otherwise, a soft shadow below, the checked one a little larger, and the hover highlight.
// The screen that uses it sets the label's font and the padding around it.

#include <QAbstractButton>
#include <QMargins>

#include "prefs/themed_look.h"

namespace tovalo::qt {

class QtPillButton final : public QAbstractButton {
    Q_OBJECT

  public:
    explicit QtPillButton(const QString& label, QWidget* parent = nullptr);

    void setLook(const ThemedLook& look);
    void setPadding(const QMargins& padding);
    const ThemedLook& look() const { return look_; }
    QSize sizeHint() const override;
    // The pill's outline in the button's coordinates (before the checked scale).
    QRectF pillRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Room around the pill for its shadow and the checked scale.
    static constexpr int kShadowRoom = 4;

    ThemedLook look_;
    QMargins padding_{12, 6, 12, 6};
};

}  // namespace tovalo::qt
