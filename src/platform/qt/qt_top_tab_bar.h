#pragma once

// Draws the main view's tab bar (TopTabBar's items: rounded tint behind the selected tab, icon
// over label) and forwards a click on a tab to it. Decides nothing. Main thread.

#include <QWidget>
#include <memory>

#include "screens/main_view.h"

namespace tovalo::qt {

class QtTopTabBar final : public QWidget {
    Q_OBJECT

  public:
    QtTopTabBar(std::shared_ptr<MainView> view, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Lets go of the view; the bar then draws nothing and ignores clicks.
    void detach() { view_.reset(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::shared_ptr<MainView> view_;
};

}  // namespace tovalo::qt
