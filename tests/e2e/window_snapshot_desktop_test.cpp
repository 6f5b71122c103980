// The Windows tab of the real program on a private desktop (Xvfb + openbox): three xterms, each
// with a background colour of its own, show up as cards whose pictures carry that colour; marking
// two of the cards with the pointer and pressing "Apply Pinning" pins exactly those two windows.
// Card columns follow the window screen's layout (four columns, 12 apart and 12 from the edges);
// a card's row is found by looking for its window's colour in that column. A screenshot of the
// marked grid goes to $TOVALO_E2E_SCREENSHOTS.

#include <array>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tovalo_desktop_fixture.h"

namespace tovalo::testing {
namespace {

using Rgb = std::array<int, 3>;

struct ColouredXterm {
    const char* background;  // as xterm takes it
    Rgb rgb;
    xcb_window_t window = XCB_WINDOW_NONE;
};

class WindowSnapshotDesktopTest : public TovaloDesktopTest {
  protected:
    xcb_window_t startColouredXterm(const std::string& geometry, const char* background) {
        const pid_t pid = session_->spawn({"xterm", "-geometry", geometry, "-bg", background, "-T",
                                           std::string("snapshot ") + background, "-e", "sh", "-c",
                                           "exec sleep 1000"});
        clients_.push_back(pid);
        return session_->waitForClientWindow(pid, 20s);
    }

    // The pixel column of `content` (root coordinates) at `column`, as red, green, blue rows.
    std::vector<Rgb> columnOf(const Geometry& content, int column) {
        const auto bgrx =
            pixels(x().root(), Geometry{content.x + column, content.y, 1, content.height});
        std::vector<Rgb> rows;
        for (std::size_t i = 0; i + 3 < bgrx.size(); i += 4) {
            rows.push_back({bgrx[i + 2], bgrx[i + 1], bgrx[i]});
        }
        return rows;
    }

    static bool near(const Rgb& a, const Rgb& b) {
        return std::abs(a[0] - b[0]) <= 24 && std::abs(a[1] - b[1]) <= 24 &&
               std::abs(a[2] - b[2]) <= 24;
    }

    // The middle row of the longest run of `colour` in the column: the card picture showing it.
    // Absent while no run of at least 30 pixels is there.
    static std::optional<int> pictureRow(const std::vector<Rgb>& column, const Rgb& colour) {
        int bestStart = 0;
        int bestLength = 0;
        int start = 0;
        for (int y = 0; y <= static_cast<int>(column.size()); ++y) {
            const bool inside = y < static_cast<int>(column.size()) &&
                                near(column[static_cast<std::size_t>(y)], colour);
            if (!inside) {
                if (y - start > bestLength) {
                    bestLength = y - start;
                    bestStart = start;
                }
                start = y + 1;
            }
        }
        if (bestLength < 30) {
            return std::nullopt;
        }
        return bestStart + bestLength / 2;
    }

    void clickAt(const Geometry& content, int x0, int y0) {
        session_->run({"xdotool", "mousemove", std::to_string(content.x + x0),
                       std::to_string(content.y + y0), "click", "1"});
    }

    std::set<xcb_window_t> pinnedWindows() {
        const auto status = ctl({"status"});
        std::set<xcb_window_t> pinned;
        const auto at = status.output.find("pinned ids:");
        if (at == std::string::npos) {
            return pinned;
        }
        std::istringstream ids(status.output.substr(at + 11));
        for (unsigned long id = 0; ids >> id;) {
            pinned.insert(static_cast<xcb_window_t>(id));
        }
        return pinned;
    }
};

// The cards' columns: four fixed columns of max(0, (width − 24 − 36) / 4) points, 12 apart,
// inside 12 points of padding (WindowSnapshotView::cardWidth and the grid's spacing).
int cardCentre(int gridWidth, int column) {
    const int cardWidth = (gridWidth - 24 - 36) / 4;
    return 12 + column * (cardWidth + 12) + cardWidth / 2;
}

TEST_F(WindowSnapshotDesktopTest, MarkingTwoOfThreeCardsAndApplyingPinsExactlyThoseTwo) {
    std::array<ColouredXterm, 3> xterms{{{"#d02020", {0xd0, 0x20, 0x20}},
                                         {"#20b020", {0x20, 0xb0, 0x20}},
                                         {"#c0a000", {0xc0, 0xa0, 0x00}}}};
    const std::array<const char*, 3> places{"60x12+0+0", "60x12+1400+0", "60x12+0+800"};
    for (std::size_t i = 0; i < xterms.size(); ++i) {
        xterms[i].window = startColouredXterm(places[i], xterms[i].background);
        ASSERT_NE(xterms[i].window, XCB_WINDOW_NONE);
    }
    // The window opened at launch, before the xterms; a fresh opening loads the windows of now.
    const xcb_window_t launched = waitForMainWindow();
    ASSERT_NE(launched, XCB_WINDOW_NONE);
    session_->run({"wmctrl", "-i", "-c", hex(launched)});
    ASSERT_TRUE(session_->waitUntil([] { return mainWindows().empty(); }, 15s));
    ASSERT_EQ(ctl({"show"}).exitCode, 0);
    const xcb_window_t window = waitForMainWindow();
    ASSERT_NE(window, XCB_WINDOW_NONE);
    const auto content = geometryOf(window);
    ASSERT_TRUE(content);

    // Each xterm's picture shows in one of the first three columns.
    std::array<std::optional<std::pair<int, int>>, 3> cardOf;  // column x, picture row
    const bool allShown = session_->waitUntil(
        [&] {
            for (int column = 0; column < 3; ++column) {
                const int centre = cardCentre(content->width, column);
                const auto rows = columnOf(*content, centre);
                for (std::size_t i = 0; i < xterms.size(); ++i) {
                    if (const auto row = pictureRow(rows, xterms[i].rgb)) {
                        cardOf[i] = std::pair{centre, *row};
                    }
                }
            }
            return cardOf[0] && cardOf[1] && cardOf[2];
        },
        20s);
    screenshot("window-snapshots-1-three-cards");
    ASSERT_TRUE(allShown) << "the pictures of the xterms did not all show";
    EXPECT_NE(cardOf[0]->first, cardOf[1]->first);
    EXPECT_NE(cardOf[1]->first, cardOf[2]->first);
    EXPECT_NE(cardOf[0]->first, cardOf[2]->first);

    // Mark the red and the green one.
    for (std::size_t i : {0u, 1u}) {
        clickAt(*content, cardOf[i]->first, cardOf[i]->second);
    }
    // Away from the cards, so no hover look mixes with the marks in the picture.
    session_->run({"xdotool", "mousemove", std::to_string(content->x + 4),
                   std::to_string(content->y + content->height - 60)});
    screenshot("window-snapshots-2-two-marked");
    EXPECT_TRUE(pinnedWindows().empty()) << "marking alone pinned something";

    // "Apply Pinning": the accent-filled button at the bottom-right of the page.
    std::optional<int> applyRow;
    const auto rows = columnOf(*content, content->width - 30);
    for (int y = content->height - 13; y > content->height - 60 && !applyRow; --y) {
        const Rgb& p = rows[static_cast<std::size_t>(y)];
        if (p[2] - p[0] > 60) {
            applyRow = y - 4;
        }
    }
    ASSERT_TRUE(applyRow) << "no accent-filled button at the bottom-right";
    clickAt(*content, content->width - 30, *applyRow);

    const std::set<xcb_window_t> expected{xterms[0].window, xterms[1].window};
    std::set<xcb_window_t> pinned;
    EXPECT_TRUE(session_->waitUntil(
        [&] {
            pinned = pinnedWindows();
            return pinned == expected;
        },
        15s))
        << pinned.size() << " pinned: " << ctl({"status"}).output;
    EXPECT_TRUE(session_->waitUntil(
        [&] { return overlayCovers(xterms[0].window) && overlayCovers(xterms[1].window); }, 15s));
    EXPECT_FALSE(overlayCovers(xterms[2].window));
    // Pinning from the main window closes it: the overlays show on the bare desktop.
    screenshot("window-snapshots-3-applied");
}

}  // namespace
}  // namespace tovalo::testing
