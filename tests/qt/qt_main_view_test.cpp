// The drawn main view: pages come from the program's factories, the Windows page exists only
// while its tab is selected (made again when the tab comes back), Settings and About are made
// once and only hidden, and a click on a tab reaches the core's tab bar.

#include "platform/qt/qt_main_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <array>
#include <memory>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/qt/qt_top_tab_bar.h"
#include "platform/sim/sim_desktop_appearance.h"
#include "platform/sim/sim_operating_system_info.h"

namespace tovalo::qt {
namespace {

// Builds a MainView core over a manual-dispatch runtime, an in-memory store and a shared
// notification center. It wraps the core in a QtMainView whose page factories count every page
// they make, then shows it at 800×600.
class QtMainViewTest : public ::testing::Test {
  protected:
    QtMainViewTest() {
        // The theme manager is given its own "distributed" notification center, separate from the
        // "default" one shared by the store and app state.
        view = MainView::create({
            .runtime = runtime,
            .store = store,
            .defaultCenter = center,
            .appState = appState,
            .themeManager = ThemeManager::create(
                {store, center, std::make_shared<NotificationCenter>("distributed"), runtime,
                 std::make_shared<sim::SimDesktopAppearance>()}),
            .translator = std::make_shared<EnglishTranslator>(),
            .operatingSystem = std::make_shared<sim::SimOperatingSystemInfo>(),
        });
        MainViewPageFactories factories{};
        // One factory per tab, stored at the tab's raw value; each call bumps that tab's counter
        // in made and returns a label parented to the page slot it is given.
        for (const TabBarType tab : kAllTabBarTypes) {
            factories[static_cast<std::size_t>(rawValue(tab))] = [this, tab](QWidget* parent) {
                ++made[static_cast<std::size_t>(rawValue(tab))];
                return new QLabel(QString::fromUtf8(label(tab).data()), parent);
            };
        }
        widget = std::make_unique<QtMainView>(view, factories, nullptr);
        widget->resize(800, 600);
        widget->show();
    }
    ~QtMainViewTest() override {
        // The widget goes first; flushing deferred deletes afterwards finishes any page deleted
        // with deleteLater, so nothing carries over to the next test.
        widget.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int madeCount(TabBarType tab) const { return made[static_cast<std::size_t>(rawValue(tab))]; }

    // The centre comes from the core's own item layout for the bar's current width and palette, so
    // a click there lands on the item the core will hit-test.
    QPointF tabCentre(TabBarType tab) const {
        const auto items =
            view->tabBar().items(view->state().get().look.palette, widget->tabBar()->width());
        const Rect frame = items[static_cast<std::size_t>(rawValue(tab))].frame;
        return QPointF(frame.midX(), frame.midY());
    }

    void clickTab(TabBarType tab) { clickAt(tabCentre(tab)); }

    // Only a release is sent, and it is enough to select a tab. Flushing deferred deletes
    // afterwards lets a page removed by the switch actually be deleted before the test looks.
    void clickAt(QPointF at) {
        QtTopTabBar* bar = widget->tabBar();
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declaration order matters: store is built from center, and appState from store and center,
    // so these must stay above view and widget.
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>("default");
    std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(center.get());
    std::shared_ptr<AppState> appState = AppState::create(*store, *center);
    std::shared_ptr<MainView> view;
    // One counter per tab raw value, 0 to 2.
    std::array<int, 3> made{};
    std::unique_ptr<QtMainView> widget;
};

TEST_F(QtMainViewTest, EveryPageIsMadeOnceAtFirstAndTheWindowsPageIsShown) {
    EXPECT_EQ(madeCount(TabBarType::windowSnapshot), 1);
    EXPECT_EQ(madeCount(TabBarType::generalSettings), 1);
    EXPECT_EQ(madeCount(TabBarType::about), 1);
    ASSERT_TRUE(widget->page(TabBarType::windowSnapshot));
    EXPECT_TRUE(widget->page(TabBarType::windowSnapshot)->isVisible());
    // About has already been made but starts hidden.
    EXPECT_FALSE(widget->page(TabBarType::about)->isVisible());
}

TEST_F(QtMainViewTest, LeavingTheWindowsTabDeletesItsPageAndComingBackMakesANewOne) {
    // QPointer turns null when its page is deleted, which lets the test tell deletion apart from
    // hiding.
    QPointer<QWidget> windowsPage = widget->page(TabBarType::windowSnapshot);
    QPointer<QWidget> settingsPage = widget->page(TabBarType::generalSettings);

    clickTab(TabBarType::generalSettings);

    EXPECT_EQ(appState->selectedTab().get(), TabBarType::generalSettings);
    EXPECT_TRUE(windowsPage.isNull());
    EXPECT_EQ(widget->page(TabBarType::windowSnapshot), nullptr);
    EXPECT_TRUE(settingsPage->isVisible());

    // A round trip through About reuses the Settings page, with its count still 1, and does not
    // remake the Windows page while its tab is away.
    clickTab(TabBarType::about);
    clickTab(TabBarType::generalSettings);
    EXPECT_EQ(widget->page(TabBarType::generalSettings), settingsPage.data());
    EXPECT_EQ(madeCount(TabBarType::generalSettings), 1);
    EXPECT_EQ(madeCount(TabBarType::windowSnapshot), 1);

    clickTab(TabBarType::windowSnapshot);
    EXPECT_EQ(madeCount(TabBarType::windowSnapshot), 2);
    ASSERT_TRUE(widget->page(TabBarType::windowSnapshot));
    EXPECT_TRUE(widget->page(TabBarType::windowSnapshot)->isVisible());
    EXPECT_FALSE(settingsPage->isVisible());
}

TEST_F(QtMainViewTest, ADetachedViewNoLongerFollowsTheState) {
    std::weak_ptr<MainView> weak = view;
    // Taken before detaching, because tabCentre needs the view that is released below.
    const QPointF settings = tabCentre(TabBarType::generalSettings);
    widget->detach();
    view.reset();
    // Expiry shows the widget kept no strong reference to the core after detach().
    EXPECT_TRUE(weak.expired());

    // The shared state moves on; the detached widgets stay as they were.
    appState->selectedTab().set(TabBarType::about);
    clickAt(settings);
    EXPECT_EQ(appState->selectedTab().get(), TabBarType::about);
    EXPECT_EQ(madeCount(TabBarType::windowSnapshot), 1);
    // The Windows page made at start is still there, since the detached widget never saw the tab
    // change.
    EXPECT_TRUE(widget->page(TabBarType::windowSnapshot));
}

}  // namespace
}  // namespace tovalo::qt
