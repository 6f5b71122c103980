#pragma once

// The card one settings row sits on: the row (title, an optional description below it, and a
// trailing control) with padding around it, over the palette's card background with rounded
// corners and a soft shadow below. The screen builds the trailing control and keeps it.

#include <QWidget>

#include "prefs/themed_look.h"

class QLabel;

namespace tovalo::qt {

class QtCardSettingItem final : public QWidget {
    Q_OBJECT

  public:
    // An empty `description` shows none. The card takes `control` (may be null).
    QtCardSettingItem(const QString& title, const QString& description, QWidget* control,
                      QWidget* parent = nullptr);

    void setLook(const ThemedLook& look);
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    QWidget* control() const { return control_; }
    // The card's outline in its own coordinates (inside the room left for the shadow).
    QRectF cardRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ThemedLook look_;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* control_ = nullptr;
};

}  // namespace tovalo::qt
