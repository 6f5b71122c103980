/*
 * Checks the small controls shared by the settings screens, one at a time, by their return values
 * and recorded callbacks. The ticked slider is tested for clamping, for delivering every move, and
 * for setting a value without delivering it. The radio group reports only real selection changes,
 * and the radio and pill looks take their colours and scale from a palette. The card background,
 * the hover highlight brightness and the hover cursor button are checked too. Every test builds
 * its controls fresh, so no state carries across.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "prefs/palette.h"
#include "screens/card_setting_item.h"
#include "screens/hover_cursor_button.h"
#include "screens/hover_highlight.h"
#include "screens/pill_button_look.h"
#include "screens/radio_button_look.h"
#include "screens/radio_group.h"
#include "screens/ticked_slider.h"

namespace tovalo {
namespace {

// The opacity slider of the overlay menu and the settings screen.
TickedSlider opacitySlider(std::vector<double>& delivered) {
    // The ticks test below shows this slider spans 0.2 to 1.0 with nine ticks 0.1 apart. The
    // callback captures `delivered` by reference, so that vector must outlive the slider, as it
    // does in each test.
    return TickedSlider(1.0, 0.2, 1.0, 9,
                        [&delivered](double value) { delivered.push_back(value); });
}

TEST(TickedSliderTest, EveryMovedToValueIsDeliveredWithinTheBounds) {
    // A NaN move has no place in the range and is expected to deliver nothing, not to be clamped.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double movedTo;
        std::vector<double> delivered;
    };
    // Moves are clamped to [0.2, 1.0] but never snapped to a tick: 0.55 stays 0.55.
    const std::vector<Case> cases = {
        {0.1, {0.2}},    // below the minimum: raised to it
        {-5, {0.2}},     //
        {0.55, {0.55}},  // between two ticks: kept as it is
        {0.7, {0.7}},    // on a tick
        {1.3, {1.0}},    // above the maximum
        {nan, {}},       // nothing to deliver
    };
    for (const auto& c : cases) {
        std::vector<double> delivered;
        // A new slider and vector for each case, so deliveries never pile up across cases.
        auto slider = opacitySlider(delivered);
        slider.userMovedTo(c.movedTo);
        EXPECT_EQ(delivered, c.delivered) << c.movedTo;
    }
}

TEST(TickedSliderTest, DraggingDeliversEveryPositionNotOnlyTheRelease) {
    std::vector<double> delivered;
    auto slider = opacitySlider(delivered);
    // Fractions map linearly onto the range as 0.2 + fraction × 0.8. So 0.25 gives 0.4, 0.3125
    // gives 0.45 and 1.0 gives 1.0.
    for (double fraction : {0.0, 0.25, 0.3125, 1.0}) {
        slider.userMovedToFraction(fraction);
    }
    // One delivery per move, so four moves leave four entries.
    ASSERT_EQ(delivered.size(), 4u);
    EXPECT_DOUBLE_EQ(delivered[0], 0.2);
    EXPECT_DOUBLE_EQ(delivered[1], 0.4);
    EXPECT_DOUBLE_EQ(delivered[2], 0.45);  // between the ticks at 0.4 and 0.5
    EXPECT_DOUBLE_EQ(delivered[3], 1.0);
    EXPECT_DOUBLE_EQ(slider.value(), 1.0);
}

TEST(TickedSliderTest, NineTicksSpanTheRangeAndABoundValueIsShownWithoutBeingDelivered) {
    std::vector<double> delivered;
    auto slider = opacitySlider(delivered);
    const auto ticks = slider.tickValues();
    ASSERT_EQ(ticks.size(), 9u);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // Tick i sits at 0.2 + 0.1·i, so i = 0…8 runs from 0.2 to 1.0. The tolerance absorbs
        // floating-point steps.
        EXPECT_NEAR(ticks[i], 0.2 + 0.1 * static_cast<double>(i), 1e-12);
    }
    // setValue clamps 0.05 up to 0.2 as userMovedTo would, but it never calls the callback, as the
    // final check shows.
    slider.setValue(0.05);
    EXPECT_DOUBLE_EQ(slider.value(), 0.2);
    // fractionOf inverts the mapping: (0.6 − 0.2) / 0.8 = 0.5.
    EXPECT_DOUBLE_EQ(slider.fractionOf(0.6), 0.5);
    EXPECT_TRUE(delivered.empty());
}

TEST(RadioGroupTest, OnlyAChangeOfSelectionCounts) {
    enum class Mode { hover, click, none };
    // The group starts on hover, so selecting hover again is not a change.
    RadioGroup<Mode> group({{Mode::hover, "Hover"}, {Mode::click, "Click"}, {Mode::none, "None"}},
                           Mode::hover);
    // select answers true only when the selection actually moves.
    EXPECT_FALSE(group.select(Mode::hover));
    EXPECT_TRUE(group.select(Mode::none));
    EXPECT_TRUE(group.isSelected(Mode::none));
    EXPECT_FALSE(group.select(Mode::none));
    // show sets the selection silently, so a later select of that same value reports no change.
    group.show(Mode::click);
    EXPECT_FALSE(group.select(Mode::click));
    EXPECT_EQ(group.selected(), Mode::click);
}

// Each field gets a different colour, so every expectation below can tell which palette field a
// look used.
Palette samplePalette() {
    Palette palette;
    palette.accentColor = Color::sRGB(0.1, 0.4, 0.9);
    palette.secondaryBackground = Color::sRGB(0.95, 0.95, 0.95);
    palette.secondaryTextColor = Color::sRGB(0.4, 0.4, 0.4);
    palette.cardDefaultBorderColor = Color::sRGB(0.8, 0.8, 0.8);
    palette.cardShadowColor = Color::black(0.1);
    palette.cardHoverShadowColor = Color::black(0.2);
    palette.settingsCardBackground = Color::white();
    return palette;
}

TEST(SharedControlLooksTest, SelectionDecidesRingDotPillColoursAndScale) {
    const Palette palette = samplePalette();

    // The unselected ring takes a system colour rather than a palette one, and it has no dot.
    const auto unselected = radioButtonLook(palette, false);
    EXPECT_EQ(unselected.ring, Color::systemSecondaryLabel());
    EXPECT_FALSE(unselected.dot.has_value());
    const auto selected = radioButtonLook(palette, true);
    EXPECT_EQ(selected.ring, palette.accentColor);
    EXPECT_EQ(selected.dot, palette.accentColor);

    // A selected pill is white on the accent fill with the hover shadow and is scaled up by 2
    // percent. A plain pill keeps scale 1.
    const auto pill = pillButtonLook(palette, true);
    EXPECT_EQ(pill.label, Color::white());
    EXPECT_EQ(pill.fill, palette.accentColor);
    EXPECT_EQ(pill.shadow, palette.cardHoverShadowColor);
    EXPECT_DOUBLE_EQ(pill.scale, 1.02);
    const auto plain = pillButtonLook(palette, false);
    EXPECT_EQ(plain.label, palette.secondaryTextColor);
    EXPECT_EQ(plain.fill, palette.secondaryBackground);
    EXPECT_EQ(plain.stroke, palette.cardDefaultBorderColor);
    EXPECT_DOUBLE_EQ(plain.scale, 1.0);

    EXPECT_EQ(CardSettingItem::from(palette).background, palette.settingsCardBackground);
    // Hovering brightens by 0.08, and not hovering adds nothing.
    EXPECT_DOUBLE_EQ(hoverHighlightBrightness(true), 0.08);
    EXPECT_DOUBLE_EQ(hoverHighlightBrightness(false), 0.0);
}

TEST(HoverCursorButtonTest, LeavingGivesTheArrowBack) {
    // Entering a button returns the pointing hand and leaving it returns the arrow, with
    // isHovering following each step.
    HoverCursorButton link;
    EXPECT_EQ(link.pointerEntered(), PointerCursor::pointingHand);
    EXPECT_TRUE(link.isHovering());
    EXPECT_EQ(link.pointerLeft(), PointerCursor::arrow);
    EXPECT_FALSE(link.isHovering());
}

}  // namespace
}  // namespace tovalo
