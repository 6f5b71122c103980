/*
 * Builds the main view's widgets once: a tab bar, a one-pixel divider, and a stacked widget with
 * one holder per tab. It then reacts to each MainView state. Pages are created or deleted to match
 * MainView::isPageBuilt, the selected holder is shown, and the background and divider colours are
 * repainted. Holders stay for the widget's whole life; only the pages inside them come and go,
 * tracked by QPointer so a deleted page reads as null.
 */
#include "platform/qt/qt_main_view.h"

#include <QPalette>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cstddef>
#include <utility>

#include "platform/qt/qt_palette_binding.h"
#include "platform/qt/qt_top_tab_bar.h"

namespace tovalo::qt {

namespace {

// Tab enums map to array slots by their raw value, so holders_, pages_ and factories_ share one
// index per tab.
std::size_t indexOf(TabBarType tab) {
    return static_cast<std::size_t>(rawValue(tab));
}

}  // namespace

QtMainView::QtMainView(std::shared_ptr<MainView> view, MainViewPageFactories pages, QWidget* parent)
    : QWidget(parent), view_(std::move(view)), factories_(std::move(pages)) {
    setObjectName(QStringLiteral("MainView"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabBar_ = new QtTopTabBar(view_, this);
    layout->addWidget(tabBar_);
    divider_ = new QWidget(this);
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    layout->addWidget(divider_);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);
    for (const TabBarType tab : kAllTabBarTypes) {
        auto* holder = new QWidget(stack_);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holders_[indexOf(tab)] = holder;
        stack_->addWidget(holder);
    }
    // Subscribed after all holders exist, so present() always finds a holder for any tab.
    stateSubscription_ =
        view_->state().sink([this](const MainViewState& state) { present(state); });
}

QtMainView::~QtMainView() {
    // Reset first so no state arrives while the child widgets are being torn down.
    stateSubscription_.reset();
}

void QtMainView::detach() {
    stateSubscription_.reset();
    tabBar_->detach();
    view_.reset();
}

QWidget* QtMainView::page(TabBarType tab) const {
    return pages_[indexOf(tab)].data();
}

void QtMainView::makePage(TabBarType tab) {
    QWidget* holder = holders_[indexOf(tab)];
    QWidget* made = nullptr;
    if (const auto& factory = factories_[indexOf(tab)]) {
        made = factory(holder);
    }
    // A missing factory and a factory returning null both yield an empty placeholder page.
    if (!made) {
        made = new QWidget(holder);
    }
    // Reparented in case the factory built the page under some other parent.
    made->setParent(holder);
    holder->layout()->addWidget(made);
    pages_[indexOf(tab)] = made;
}

void QtMainView::present(const MainViewState& state) {
    for (const TabBarType tab : kAllTabBarTypes) {
        const bool built = MainView::isPageBuilt(tab, state.selectedTab);
        QPointer<QWidget>& page = pages_[indexOf(tab)];
        if (built && !page) {
            makePage(tab);
        } else if (!built && page) {
            // Later: the page may be the one whose click switched the tab.
            page->hide();
            page->deleteLater();
            page = nullptr;
        }
    }
    stack_->setCurrentWidget(holders_[indexOf(state.selectedTab)]);

    const Appearance appearance = state.look.appearance;
    QPalette background = palette();
    background.setColor(QPalette::Window,
                        QtPaletteBinding::colorFor(state.look.windowBackground, appearance));
    setPalette(background);
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, QtPaletteBinding::colorFor(
                                        state.look.palette.cardDefaultBorderColor, appearance));
    divider_->setPalette(line);
    tabBar_->update();
}

}  // namespace tovalo::qt
