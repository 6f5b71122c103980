#include "platform/qt/qt_overlay_control_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <memory>

#include "pinning/overlay_controls.h"
#include "pinning/overlay_world.h"
#include "platform/qt/qt_overlay_menu.h"

namespace tovalo::qt {
namespace {

// One pinned overlay of a simulated desktop, its controls drawn by a real bar on a plain widget
// standing in for the overlay panel; the core runs on virtual time.
class QtOverlayControlBarTest : public ::testing::Test {
  protected:
    QtOverlayControlBarTest() {
        notes = world.pin("Notes", Rect{100, 100, 800, 600});
        world.settle();
        overlay.resize(400, 300);
        overlay.show();
        controls =
            OverlayControls::create(world.viewOf(notes), world.manager->autoUnpinCountdown(notes),
                                    {.analytics = nullptr,
                                     .translator = std::make_shared<EnglishTranslator>(),
                                     .showMainWindow = [this] { ++mainWindowShown; }});
        bar = new QtOverlayControlBar(controls, &overlay);
    }
    ~QtOverlayControlBarTest() override { QApplication::processEvents(); }

    OverlayControlsState state() const { return controls->state().get(); }
    void press(QWidget* widget, QPoint at) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    void type(QWidget* widget, int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &event);
    }
    QtOverlayMenu* openMenu() {
        press(bar, bar->menuButtonRect().center());
        return bar->menu();
    }

    OverlayWorld world;
    WindowID notes = 0;
    QWidget overlay;
    std::shared_ptr<OverlayControls> controls;
    QtOverlayControlBar* bar = nullptr;
    int mainWindowShown = 0;
};

TEST_F(QtOverlayControlBarTest, SitsInsetInTheCornerOfEachButtonPosition) {
    struct Case {
        OverlayButtonPosition position;
        QPoint topLeft;  // for the bar's current size
    };
    const int w = bar->width();
    const int h = bar->height();
    const Case cases[] = {
        {OverlayButtonPosition::topLeading, {12, 12}},
        {OverlayButtonPosition::topTrailing, {400 - 12 - w, 12}},
        {OverlayButtonPosition::bottomLeading, {12, 300 - 12 - h}},
        {OverlayButtonPosition::bottomTrailing, {400 - 12 - w, 300 - 12 - h}},
    };
    for (const auto& c : cases) {
        controls->selectButtonPosition(c.position);
        EXPECT_EQ(bar->pos(), c.topLeft) << rawValue(c.position);
    }
    // Follows the overlay's size.
    overlay.resize(500, 350);
    EXPECT_EQ(bar->pos(), QPoint(500 - 12 - w, 350 - 12 - h));
}

TEST_F(QtOverlayControlBarTest, HoverIsReportedAndCloseUnpinsTheWindow) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(bar->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(world.viewOf(notes)->isHoveringControls());
    EXPECT_DOUBLE_EQ(controls->controlAlpha(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(world.viewOf(notes)->isHoveringControls());

    // A press beside the buttons does nothing.
    press(bar, QPoint(bar->width() - 2, bar->height() / 2));
    EXPECT_TRUE(world.manager->isPinned(notes));
    press(bar, bar->closeButtonRect().center());
    world.settle();
    EXPECT_FALSE(world.manager->isPinned(notes));
}

TEST_F(QtOverlayControlBarTest, MenuOpensFromItsButtonAndEscapeDismissesIt) {
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(state().isMenuOpen);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->modeButtons()->checkedId(), 0);      // hover
    EXPECT_EQ(menu->positionButtons()->checkedId(), 1);  // top right
    EXPECT_EQ(menu->openMainWindowButton()->text(), "Open Main Window");

    type(menu, Qt::Key_Escape, {});
    EXPECT_FALSE(state().isMenuOpen);
    EXPECT_EQ(bar->menu(), nullptr);
    // The menu button opens it again.
    EXPECT_NE(openMenu(), nullptr);
    EXPECT_TRUE(state().isMenuOpen);
    // The button again closes it.
    press(bar, bar->menuButtonRect().center());
    EXPECT_FALSE(state().isMenuOpen);
    EXPECT_EQ(bar->menu(), nullptr);

    openMenu()->openMainWindowButton()->click();
    EXPECT_EQ(mainWindowShown, 1);
}

TEST_F(QtOverlayControlBarTest, MenuForwardsModePositionAndOpacity) {
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->modeButtons()->button(1)->click();
    EXPECT_EQ(state().activationMode, OverlayActivationMode::click);
    EXPECT_EQ(state().modeSymbol, "cursorarrow.click");

    menu->positionButtons()->button(2)->click();
    EXPECT_EQ(state().buttonPosition, OverlayButtonPosition::bottomLeading);
    EXPECT_EQ(bar->pos(), QPoint(12, 300 - 12 - bar->height()));

    // 9 ticks over 0.2–1.0.
    EXPECT_EQ(menu->opacitySlider()->maximum() / menu->opacitySlider()->tickInterval() + 1, 9);
    menu->opacitySlider()->setValue(30);
    EXPECT_NEAR(state().opacity, 0.5, 1e-9);
    EXPECT_NEAR(world.viewOf(notes)->overlayState().opacity.value_or(0), 0.5, 1e-9);
    EXPECT_EQ(menu->opacityLabel()->text(), "50%");
    menu->opacitySlider()->setValue(0);
    EXPECT_NEAR(state().opacity, 0.2, 1e-9);
    // The menu stays open through all of it.
    EXPECT_EQ(bar->menu(), menu);
}

TEST_F(QtOverlayControlBarTest, TypedMinutesStartACountdownTheBarShowsAndStopEndsIt) {
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const int idleWidth = bar->width();
    type(menu->minutesField(), Qt::Key_X, "x");
    EXPECT_EQ(state().minutesText, "x");
    EXPECT_FALSE(menu->confirmButton()->isEnabled());
    type(menu->minutesField(), Qt::Key_Backspace, {});
    type(menu->minutesField(), Qt::Key_2, "2");
    EXPECT_TRUE(menu->confirmButton()->isEnabled());

    type(menu->minutesField(), Qt::Key_Return, "\r");
    EXPECT_EQ(state().countdownText, "02:00");
    EXPECT_GT(bar->width(), idleWidth);
    EXPECT_TRUE(menu->countdownLabel()->isVisibleTo(menu));
    EXPECT_FALSE(menu->minutesField()->isVisibleTo(menu));
    world.runtime->advanceBy(seconds(1));
    EXPECT_EQ(menu->countdownLabel()->text(), "Unpin in 01:59");
    EXPECT_EQ(bar->toolTip(), "Unpin in 01:59");

    menu->stopButton()->click();
    EXPECT_EQ(state().countdownText, std::nullopt);
    EXPECT_EQ(bar->width(), idleWidth);
    EXPECT_TRUE(menu->minutesField()->isVisibleTo(menu));
    world.runtime->advanceBy(seconds(600));
    EXPECT_TRUE(world.manager->isPinned(notes));
}

}  // namespace
}  // namespace tovalo::qt
