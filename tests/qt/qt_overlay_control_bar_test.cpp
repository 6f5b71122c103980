/*
 * Exercises the overlay control bar and its popover menu against a core OverlayControls over a
 * simulated desktop with one pinned window, "Notes". Events are built by hand and sent straight to
 * the widgets, and countdowns run on the world's virtual clock, so no real pointer or waiting is
 * needed. The tests cover corner placement with a 12 px inset, hover and close, opening and
 * dismissing the menu, forwarding of mode, position, opacity and typed minutes, the menu following
 * the bar, rounded masks and panel shapes, layout of the translated minutes label, and drawing of
 * the bar's symbols.
 */
#include "platform/qt/qt_overlay_control_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "pinning/overlay_controls.h"
#include "pinning/overlay_world.h"
#include "platform/qt/qt_overlay_menu.h"
#include "platform/qt/qt_overlay_symbols.h"
#include "platform/qt/qt_panel_widget.h"
#include "platform/qt/qt_ticked_slider.h"
#include "platform/qt/qt_video_layer.h"
#include "platform/sim/sim_translator.h"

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
    // Lets deferred deletions queued during the test run before the widgets go away.
    ~QtOverlayControlBarTest() override { QApplication::processEvents(); }

    OverlayControlsState state() const { return controls->state().get(); }
    // A press alone is sent, with no release; the bar's buttons act on it.
    void press(QWidget* widget, QPoint at) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    void type(QWidget* widget, int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &event);
    }
    // Returns whatever menu the bar now holds, which is null when the press closed a menu that was
    // already open.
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
    // The expected corners use the bar's size read once here, so they hold only while changing
    // position leaves the size alone.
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
    // Resizing the overlay alone repositions the bar: 500 − 12 − w across, 350 − 12 − h down.
    EXPECT_EQ(bar->pos(), QPoint(500 - 12 - w, 350 - 12 - h));
}

TEST_F(QtOverlayControlBarTest, HoverIsReportedAndCloseUnpinsTheWindow) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(bar->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(world.viewOf(notes)->isHoveringControls());
    // Alpha is 1.0, fully shown, while the pointer is over the controls.
    EXPECT_DOUBLE_EQ(controls->controlAlpha(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(world.viewOf(notes)->isHoveringControls());

    // A press beside the buttons does nothing.
    press(bar, QPoint(bar->width() - 2, bar->height() / 2));
    EXPECT_TRUE(world.manager->isPinned(notes));
    press(bar, bar->closeButtonRect().center());
    // The unpin only shows in the manager after the world settles.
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

    // Escape sent to the menu dismisses it through the core, and the bar drops its menu.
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
    // Mode button id 1 is click mode, and the mode symbol follows it.
    menu->modeButtons()->button(1)->click();
    EXPECT_EQ(state().activationMode, OverlayActivationMode::click);
    EXPECT_EQ(state().modeSymbol, "cursorarrow.click");

    // Position button id 2 is bottomLeading, and the bar moves at once to (12, 300 − 12 − h).
    menu->positionButtons()->button(2)->click();
    EXPECT_EQ(state().buttonPosition, OverlayButtonPosition::bottomLeading);
    EXPECT_EQ(bar->pos(), QPoint(12, 300 - 12 - bar->height()));

    // 9 ticks over 0.2–1.0.
    EXPECT_EQ(menu->opacitySlider()->maximum() / menu->opacitySlider()->tickInterval() + 1, 9);
    menu->opacitySlider()->setValue(menu->opacitySlider()->positionOf(0.5));
    EXPECT_NEAR(state().opacity, 0.5, 1e-9);
    // The opacity reaches the window's overlay state as well as the controls' state.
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
    // Text that is not a number is still echoed into minutesText but leaves confirm disabled;
    // after backspace and "2" it turns enabled.
    type(menu->minutesField(), Qt::Key_X, "x");
    EXPECT_EQ(state().minutesText, "x");
    EXPECT_FALSE(menu->confirmButton()->isEnabled());
    type(menu->minutesField(), Qt::Key_Backspace, {});
    type(menu->minutesField(), Qt::Key_2, "2");
    EXPECT_TRUE(menu->confirmButton()->isEnabled());

    // Return confirms 2 minutes: "02:00", a wider bar to hold the countdown, and the label in
    // place of the field. One virtual second later both show 01:59.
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
    // Advancing 600 s, far past the 2 minutes, leaves the window pinned, which shows that stop
    // really ended the countdown.
    world.runtime->advanceBy(seconds(600));
    EXPECT_TRUE(world.manager->isPinned(notes));
}

TEST_F(QtOverlayControlBarTest, TheMenuFollowsTheBarToEachNewCorner) {
    // Room on every side of the overlay for the menu, above or below the bar.
    overlay.move(300, 380);
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const int gap = 6;
    // Position button ids follow the order of kAllOverlayButtonPositions.
    for (int index = 0; index < static_cast<int>(kAllOverlayButtonPositions.size()); ++index) {
        const auto position = kAllOverlayButtonPositions.at(static_cast<size_t>(index));
        menu->positionButtons()->button(index)->click();
        ASSERT_EQ(bar->menu(), menu) << rawValue(position);
        const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        const bool top = position == OverlayButtonPosition::topLeading ||
                         position == OverlayButtonPosition::topTrailing;
        const bool leading = position == OverlayButtonPosition::topLeading ||
                             position == OverlayButtonPosition::bottomLeading;
        const QRect placed = menu->geometry();
        if (top) {
            // QRect::bottom() is top + height − 1, hence the +1. Top corners put the menu 6 px
            // below the bar and bottom corners 6 px above it, aligned to the bar's leading or
            // trailing edge.
            EXPECT_EQ(placed.top(), barRect.bottom() + 1 + gap) << rawValue(position);
        } else {
            EXPECT_EQ(placed.bottom() + 1, barRect.top() - gap) << rawValue(position);
        }
        if (leading) {
            EXPECT_EQ(placed.left(), barRect.left()) << rawValue(position);
        } else {
            EXPECT_EQ(placed.right(), barRect.right()) << rawValue(position);
        }
    }
    // Opened again after a change, it opens at the new corner too.
    press(bar, bar->menuButtonRect().center());
    ASSERT_EQ(bar->menu(), nullptr);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_EQ(menu->geometry().bottom() + 1, barRect.top() - gap);
    EXPECT_EQ(menu->geometry().right(), barRect.right());
}

// The rounded outline a window or area is cut to: all inside, none of the four corner pixels.
void expectRoundedOutline(const QRegion& region, const QRect& box, const char* what) {
    struct Case {
        QPoint point;
        bool inside;
    };
    const Case cases[] = {
        {box.center(), true},
        {QPoint(box.center().x(), box.top()), true},
        {QPoint(box.center().x(), box.bottom()), true},
        {QPoint(box.left(), box.center().y()), true},
        {QPoint(box.right(), box.center().y()), true},
        {box.topLeft(), false},
        {box.topRight(), false},
        {box.bottomLeft(), false},
        {box.bottomRight(), false},
        {box.topLeft() + QPoint(1, 1), false},
        {box.topLeft() - QPoint(1, 1), false},
        {QPoint(box.right() + 1, box.center().y()), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(region.contains(c.point), c.inside)
            << what << " at " << c.point.x() << "," << c.point.y();
    }
}

TEST_F(QtOverlayControlBarTest, WhileThePictureStepsAsideThePanelKeepsTheBarsRoundedOutline) {
    QtPanelWidget panel(Qt::Widget);
    panel.resize(400, 300);
    // Shaped to its content, the panel's shape becomes the area of what is on screen; with no
    // picture that is only the bar.
    panel.setShapedToContent(true);
    // A video layer without a picture: only the controls are on screen.
    panel.setVideoLayer(std::make_shared<QtVideoLayer>());
    panel.show();
    auto* panelBar = new QtOverlayControlBar(controls, &panel);
    // The pointer on the bar: the overlay hands the pointer over, its picture steps aside and
    // only the bar stays.
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10),
                      QPointF(panelBar->mapToGlobal(QPoint(20, 10))));
    QApplication::sendEvent(panelBar, &enter);
    ASSERT_GT(controls->controlAlpha(), 0);
    // Asserted so the shape's area is only dereferenced when it is present.
    ASSERT_TRUE(panel.shape().area().has_value());
    // The panel's shape is in panel coordinates and is checked against the bar's geometry there;
    // the bar's own mask is checked in bar coordinates.
    expectRoundedOutline(*panel.shape().area(), panelBar->geometry(), "panel shape");
    expectRoundedOutline(panelBar->mask(), panelBar->rect(), "bar mask");

    // Moved to another corner, the kept outline moves with it.
    controls->selectButtonPosition(OverlayButtonPosition::bottomLeading);
    expectRoundedOutline(*panel.shape().area(), panelBar->geometry(), "panel shape after move");
    delete panelBar;
}

TEST_F(QtOverlayControlBarTest, TheMenuIsARoundedPopover) {
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    expectRoundedOutline(menu->mask(), menu->rect(), "menu mask");
    // A countdown changes its height; the mask follows.
    type(menu->minutesField(), Qt::Key_3, "3");
    type(menu->minutesField(), Qt::Key_Return, "\r");
    expectRoundedOutline(menu->mask(), menu->rect(), "menu mask while counting");
}

TEST_F(QtOverlayControlBarTest, TheMinutesFieldSitsWhereTheLanguagePutsIt) {
    struct Case {
        const char* translated;  // empty: English
        QString leading;
        QString trailing;
    };
    const Case cases[] = {
        {"", "", "min to unpin"},
        {"%1 分钟后取消置顶", "", "分钟后取消置顶"},
        {"在 %1 分钟后取消置顶", "在", "分钟后取消置顶"},
    };
    for (const auto& c : cases) {
        // Each case gets its own translator, controls, host and bar; only cases with a translation
        // register one and switch the language.
        auto translator = std::make_shared<sim::SimTranslator>();
        if (*c.translated) {
            translator->addTranslation("zh-Hans", "OverlayControls", "%1 min to unpin",
                                       c.translated);
            translator->setLanguage("zh-Hans");
        }
        auto spoken = OverlayControls::create(
            world.viewOf(notes), world.manager->autoUnpinCountdown(notes),
            {.analytics = nullptr, .translator = translator, .showMainWindow = {}});
        QWidget host;
        host.resize(400, 300);
        auto* spokenBar = new QtOverlayControlBar(spoken, &host);
        // Opened through the core rather than by a press, so no geometry is involved.
        spoken->menuButtonTapped();
        auto* menu = spokenBar->menu();
        ASSERT_NE(menu, nullptr) << c.translated;
        auto* leading = menu->minutesLeadingLabel();
        auto* trailing = menu->minutesTrailingLabel();
        EXPECT_EQ(leading->isVisibleTo(menu), !c.leading.isEmpty()) << c.translated;
        EXPECT_EQ(leading->text(), c.leading) << c.translated;
        EXPECT_EQ(trailing->text(), c.trailing) << c.translated;
        const int fieldX = menu->minutesField()->x();
        if (!c.leading.isEmpty()) {
            EXPECT_LT(leading->x(), fieldX) << c.translated;
        }
        EXPECT_GT(trailing->x(), fieldX) << c.translated;
        EXPECT_GT(menu->confirmButton()->x(), trailing->x()) << c.translated;
        // Dismissed so the core's menu state is closed before these controls are dropped at the
        // end of the round.
        spoken->menuDismissed();
    }
}

// A name the symbols know draws more than 8 dark, mostly opaque pixels in a 16×16 image; any other
// name, including a path-like one and the empty string, draws nothing.
TEST(QtOverlaySymbolsTest, EverySymbolOfTheBarIsDrawnFromItsOwnPicture) {
    struct Case {
        std::string name;
        bool known;
    };
    const Case cases[] = {
        {"xmark", true},
        {"cursorarrow.rays", true},
        {"cursorarrow.click", true},
        {"lock.slash", true},
        {"chevron.down", true},
        {"clock", true},
        {"macwindow", true},
        {"arrow.up.right", true},
        {"rectangle.on.rectangle", true},
        {"square.grid.2x2", true},
        {"circle.lefthalf.filled", true},
        {"timer", true},
        {"rectangle.on.rectangle.dashed", false},  // the menu falls back to the next one
        {"xmark.circle", false},
        {"../tovalo", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasOverlaySymbol(c.name), c.known) << c.name;
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter ends with this block, so the drawing is finished before the pixels are
            // counted.
            QPainter painter(&image);
            drawOverlaySymbol(painter, QRectF(0, 0, 16, 16), c.name);
        }
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // A pixel counts when its alpha is above 128 and its lightness below 140.
                dark += pixel.alpha() > 128 && pixel.lightness() < 140 ? 1 : 0;
            }
        }
        if (c.known) {
            EXPECT_GT(dark, 8) << c.name;
        } else {
            EXPECT_EQ(dark, 0) << c.name;
        }
    }
}

TEST_F(QtOverlayControlBarTest, EachModeHasASymbolToShow) {
    // Every activation mode's symbol must be one the bar can draw.
    for (auto mode : kAllOverlayActivationModes) {
        controls->selectActivationMode(mode);
        EXPECT_TRUE(hasOverlaySymbol(state().modeSymbol)) << rawValue(mode);
    }
}

}  // namespace
}  // namespace tovalo::qt
