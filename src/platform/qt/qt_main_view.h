#pragma once

// Draws the main view: the tab bar, a divider and the selected tab's page, over the themed
// window background. The pages come from factories the program sets (the window grid, the
// settings and about screens); a tab without one shows an empty page. The Windows page is made
// when its tab is selected and deleted when another is; the other pages are made once and hidden
// while not selected. Main thread.

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "base/subscription.h"
#include "screens/main_view.h"

class QStackedWidget;

namespace tovalo::qt {

class QtTopTabBar;

// Makes the content of one page inside `parent`; may return null (an empty page).
using MainViewPageFactory = std::function<QWidget*(QWidget* parent)>;
using MainViewPageFactories = std::array<MainViewPageFactory, kAllTabBarTypes.size()>;

class QtMainView final : public QWidget {
    Q_OBJECT

  public:
    QtMainView(std::shared_ptr<MainView> view, MainViewPageFactories pages, QWidget* parent);
    ~QtMainView() override;

    // Stops drawing the view and lets go of it at once (the widgets may still be deleted later).
    void detach();

    // The page made for `tab`, or null while it does not exist.
    QWidget* page(TabBarType tab) const;
    QtTopTabBar* tabBar() const { return tabBar_; }

  private:
    void present(const MainViewState& state);
    void makePage(TabBarType tab);

    std::shared_ptr<MainView> view_;
    const MainViewPageFactories factories_;
    QtTopTabBar* tabBar_ = nullptr;
    QWidget* divider_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    // The holder of each tab's page in the stack, and the page inside it.
    std::array<QWidget*, kAllTabBarTypes.size()> holders_{};
    std::array<QPointer<QWidget>, kAllTabBarTypes.size()> pages_{};
    Subscription stateSubscription_;
};

}  // namespace tovalo::qt
