/*
 * Tests the shared Qt controls: a radio button, a ticked slider, a hover-cursor button, the hover
 * colour brightening, a pill button and a card setting row. Most tests paint a widget onto a white
 * image with rendered() and sample pixels with near(), so colours match within a per-channel
 * tolerance rather than exactly. The radio, pill and card tests run once with the light look and
 * once with the dark one, and each applies the look before sizing and rendering the widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "platform/qt/qt_card_setting_item.h"
#include "platform/qt/qt_control_look.h"
#include "platform/qt/qt_hover_cursor_button.h"
#include "platform/qt/qt_pill_button.h"
#include "platform/qt/qt_radio_button.h"
#include "platform/qt/qt_ticked_slider.h"
#include "screens/card_setting_item.h"
#include "screens/pill_button_look.h"

namespace tovalo::qt {
namespace {

// The widget as it paints itself, on white.
QImage rendered(QWidget& widget) {
    // Polishing first lets the style settle before the image takes the widget's size.
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // The white fill gives every pixel the widget leaves unpainted a known colour, which the tests
    // compare with Qt::white.
    image.fill(Qt::white);
    // Without QWidget::DrawWindowBackground the widget's window background is not painted, so only
    // what the widget draws itself covers the white.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Alpha is ignored. With the default tolerance of 12, (100, 0, 0) is near (110, 0, 0), but with a
// tolerance of 1 it is not.
bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

ThemedLook darkLook() {
    return ThemedLook::of(AppTheme::dark, AppTheme::dark, OperatingSystemVersion{26, 0, 0});
}

TEST(QtRadioButtonTest, OnlyTheCheckedOneShowsTheAccentRingAndDot) {
    struct Case {
        ThemedLook look;
        const char* name;
    };
    const Case cases[] = {{lightControlLook(), "light"}, {darkLook(), "dark"}};
    for (const auto& c : cases) {
        QWidget row;
        QButtonGroup group;
        auto* first = new QtRadioButton(QStringLiteral("Hover"), &row);
        auto* second = new QtRadioButton(QStringLiteral("Click"), &row);
        group.addButton(first, 0);
        group.addButton(second, 1);
        first->setLook(c.look);
        second->setLook(c.look);
        first->resize(first->sizeHint());
        second->resize(second->sizeHint());
        first->setChecked(true);

        // The accent goes through controlColor with the same look, so the expected colour is the
        // one the widget paints.
        const QColor accent = controlColor(c.look.palette.accentColor, c.look);
        const QPoint centre = first->ringRect().center().toPoint();
        // This is the ring's leftmost column at the centre's height, where anti-aliasing blends
        // the stroke, hence the wide tolerance of 60.
        const QPoint onRing(static_cast<int>(first->ringRect().left()), centre.y());
        const QImage checked = rendered(*first);
        EXPECT_TRUE(near(checked.pixelColor(centre), accent)) << c.name << ": dot";
        EXPECT_TRUE(near(checked.pixelColor(onRing), accent, 60)) << c.name << ": ring";
        const QImage unchecked = rendered(*second);
        // No dot: the centre shows what is beneath; the ring is not the accent.
        EXPECT_TRUE(near(unchecked.pixelColor(centre), Qt::white)) << c.name << ": no dot";
        // The unchecked ring only has to differ from the accent by more than 40 on some channel.
        EXPECT_FALSE(near(unchecked.pixelColor(onRing), accent, 40)) << c.name << ": plain ring";

        // A press on the label checks it and unchecks the other.
        second->click();
        EXPECT_TRUE(second->isChecked()) << c.name;
        EXPECT_FALSE(first->isChecked()) << c.name;
        // The button IDs given to addButton are what checkedId reports.
        EXPECT_EQ(group.checkedId(), 1) << c.name;
    }
}

TEST(QtTickedSliderTest, DraggingDeliversEveryValueAlsoBetweenTicks) {
    // As the cases below bear out, the slider spans 0.2 to 1.0, starts at 1.0 and shows 9 ticks.
    QtTickedSlider slider(1.0, 0.2, 1.0, 9);
    std::vector<double> delivered;
    QObject::connect(&slider, &QtTickedSlider::valueMoved,
                     [&delivered](double value) { delivered.push_back(value); });
    EXPECT_EQ(slider.tickPosition(), QSlider::TicksBelow);
    // Nine ticks means eight intervals, so over a span of 0.8 each tick is 0.1 apart.
    EXPECT_EQ(slider.maximum() / slider.tickInterval() + 1, 9);
    EXPECT_EQ(slider.value(), slider.maximum());

    // Held down and dragged: every position is delivered before any release.
    slider.setSliderDown(true);
    // 0.55 and 0.53 fall between ticks, so they show that positions are not snapped while the
    // slider is held down.
    for (double target : {0.9, 0.55, 0.53, 0.2}) {
        slider.setSliderPosition(slider.positionOf(target));
    }
    ASSERT_EQ(delivered.size(), 4U);
    const double expected[] = {0.9, 0.55, 0.53, 0.2};
    for (size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_NEAR(delivered[i], expected[i], 1e-9) << i;
    }
    slider.setSliderDown(false);

    // A value set elsewhere is shown, kept within the bounds, and not delivered back.
    delivered.clear();
    struct Case {
        double bound;
        double shown;
    };
    // Out-of-range bounds are clamped: 0.05 shows as the minimum 0.2, and 3.0 shows as the maximum
    // 1.0.
    const Case cases[] = {{0.6, 0.6}, {0.05, 0.2}, {3.0, 1.0}};
    for (const auto& c : cases) {
        slider.setBoundValue(c.bound);
        EXPECT_EQ(slider.value(), slider.positionOf(c.shown)) << c.bound;
        EXPECT_NEAR(slider.slider().value(), c.shown, 1e-9) << c.bound;
    }
    // Setting the bound value emits no valueMoved signal, so the external value does not loop back
    // to its source.
    EXPECT_TRUE(delivered.empty());
}

TEST(QtHoverCursorButtonTest, ThePointingHandShowsOnlyWhileThePointerIsOnIt) {
    QtHoverCursorButton link(QStringLiteral("Privacy Policy"));
    int pressed = 0;
    QObject::connect(&link, &QPushButton::clicked, [&pressed] { ++pressed; });
    EXPECT_FALSE(link.isHovering());

    // The pointer enters at (2, 2) in the local, window and screen coordinates alike.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&link, &enter);
    EXPECT_TRUE(link.isHovering());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_FALSE(link.isHovering());
    EXPECT_EQ(link.cursor().shape(), Qt::ArrowCursor);

    link.click();
    EXPECT_EQ(pressed, 1);
}

TEST(QtHoverHighlightTest, TheHoveredColourIsBrightenedAndKeptInRange) {
    struct Case {
        QColor color;
        bool hovered;
        QColor expected;
    };
    // Hovering adds 0.08 to each channel and caps it at 1.0. For example, 0.96 becomes 1.0 and 0.3
    // becomes 0.38, while an unhovered colour is returned unchanged.
    const Case cases[] = {
        {QColor::fromRgbF(0.5F, 0.2F, 0.0F), true, QColor::fromRgbF(0.58F, 0.28F, 0.08F)},
        {QColor::fromRgbF(0.5F, 0.2F, 0.0F), false, QColor::fromRgbF(0.5F, 0.2F, 0.0F)},
        {QColor::fromRgbF(0.96F, 1.0F, 0.3F), true, QColor::fromRgbF(1.0F, 1.0F, 0.38F)},
    };
    for (const auto& c : cases) {
        const QColor result = hoverHighlighted(c.color, c.hovered);
        EXPECT_TRUE(near(result, c.expected, 1)) << c.color.name().toStdString() << c.hovered;
        // Only the colour channels change, and alpha is passed through.
        EXPECT_EQ(result.alpha(), c.color.alpha());
    }
}

TEST(QtPillButtonTest, TheCheckedPillIsFilledWithTheAccentAndTheOthersWithTheBackground) {
    struct Case {
        ThemedLook look;
        bool checked;
        const char* name;
    };
    const Case cases[] = {
        {lightControlLook(), true, "light checked"},
        {lightControlLook(), false, "light"},
        {darkLook(), true, "dark checked"},
        {darkLook(), false, "dark"},
    };
    for (const auto& c : cases) {
        QtPillButton pill(QStringLiteral("General"));
        pill.setLook(c.look);
        pill.setChecked(c.checked);
        pill.resize(pill.sizeHint());
        const auto look = pillButtonLook(c.look.palette, c.checked);
        const QImage image = rendered(pill);
        // Inside the pill, clear of the label and of the rounded ends.
        const QRectF outline = pill.pillRect();
        // Half the height in from the left is where the rounded end meets the straight edge. Three
        // pixels below the top stays inside the fill and above the centred label.
        const QPoint inside(static_cast<int>(outline.left() + outline.height() / 2),
                            static_cast<int>(outline.top() + 3));
        EXPECT_TRUE(near(image.pixelColor(inside), controlColor(look.fill, c.look), 16)) << c.name;
        // The rounded end leaves the outer corner clear.
        EXPECT_TRUE(near(image.pixelColor(outline.topLeft().toPoint()), Qt::white, 40)) << c.name;
    }
}

TEST(QtCardSettingItemTest, TheRowSitsOnTheCardWithItsOptionalDescriptionAndControl) {
    struct Case {
        ThemedLook look;
        QString description;
        const char* name;
    };
    const Case cases[] = {
        {lightControlLook(), QStringLiteral("Starts with the desktop session."), "light"},
        {darkLook(), QString(), "dark, no description"},
    };
    for (const auto& c : cases) {
        auto* control = new QPushButton(QStringLiteral("On"));
        QtCardSettingItem card(QStringLiteral("Launch at login"), c.description, control);
        card.setLook(c.look);
        // A width of at least 320 gives the title, description and control room to lie side by
        // side.
        card.resize(card.sizeHint().expandedTo(QSize(320, 0)));
        EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("Launch at login")) << c.name;
        // A description label exists only when the description is non-empty.
        EXPECT_EQ(card.descriptionLabel() != nullptr, !c.description.isEmpty()) << c.name;
        // The card takes the control as its child.
        EXPECT_EQ(control->parentWidget(), &card) << c.name;

        // The row keeps the card's padding from the card's edge.
        card.show();
        // Showing the card and processing events lets the layout assign geometries before any
        // positions are read.
        QApplication::processEvents();
        const QRectF outline = card.cardRect();
        // The ±1 slack absorbs rounding between the fractional card rectangle and the labels'
        // integer positions.
        EXPECT_GE(card.titleLabel()->x(), outline.left() + CardSettingItem::kPadding - 1) << c.name;
        EXPECT_LE(control->geometry().right(), outline.right() - CardSettingItem::kPadding + 1)
            << c.name;

        const QImage image = rendered(card);
        const QColor background =
            controlColor(CardSettingItem::from(c.look.palette).background, c.look);
        const QPoint insideCard(static_cast<int>(outline.left() + 4),
                                static_cast<int>(outline.center().y()));
        EXPECT_TRUE(near(image.pixelColor(insideCard), background, 6)) << c.name;
        // The rounded corner leaves its outermost pixel to the shadow and what lies beneath.
        EXPECT_FALSE(near(image.pixelColor(outline.topLeft().toPoint()), background, 6)) << c.name;
        card.hide();
    }
}

}  // namespace
}  // namespace tovalo::qt
