// HUD rows cut at the tail to fit, on character boundaries (simulated metrics: a character is
// half the point size wide, so 6 points at 12 points).

#include "picker/tail_truncation.h"

#include <gtest/gtest.h>

#include "picker_world.h"
#include "platform/sim/sim_text_metrics.h"

namespace tovalo {
namespace {

TEST(TailTruncationTest, CutsWhatDoesNotFitAndKeepsWhatDoes) {
    const sim::SimTextMetrics metrics;
    const FontSpec font{FontRole::interface, 12, false};
    struct Case {
        const char* text;
        double width;
        const char* expected;
    };
    const Case cases[] = {
        {"Notes", 30, "Notes"},
        {"Notes", 29.9, "Not\u2026"},
        {"Notes", 24, "Not\u2026"},
        {"Notes", 6, "\u2026"},
        {"Notes", 5, ""},
        // Multi-byte characters are never split.
        {"\u00e9\u00e9\u00e9\u00e9", 18, "\u00e9\u00e9\u2026"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(truncatedAtTail(c.text, c.width, font, metrics), c.expected);
    }
}

TEST(TailTruncationTest, TheHudShowsRowsCutToTheirWidth) {
    PickerWorld world(std::make_shared<sim::SimTextMetrics>());
    const std::string longTitle(40, 'w');
    const WindowID id = world.open(world.editor, longTitle, Rect{100, 300, 400, 300});
    world.start();
    world.move(world.centreOf(id));

    // 290 points for the subtitle at 6 points a character: 47 characters and "…".
    const auto& hud = world.hud();
    EXPECT_EQ(hud.subtitle.text, "Click to pin this window · Press Esc to exit");
    EXPECT_EQ(hud.subtitle.frame.width(), 290);
    // The window title row is 282 points wide; 40 characters at 6.5 points fit whole.
    EXPECT_EQ(hud.windowTitle.text, longTitle);
    world.move(Point{10, 10});
    EXPECT_EQ(world.hud().subtitle.text, "Click a window to pin or unpin · Press Esc to e\u2026");
}

}  // namespace
}  // namespace tovalo
