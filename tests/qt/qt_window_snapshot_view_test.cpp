/*
 * Tests the Qt "Windows" page by driving it as a user would. Synthetic mouse clicks press its
 * cards and buttons, then the world's virtual time and Qt's event queue are run so the outcome
 * reaches the widgets before cards, labels and buttons are checked. Screenshots are only a side
 * product and never affect a result.
 */
#include "platform/qt/qt_window_snapshot_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <cstdlib>
#include <memory>

#include "app/window_snapshot_world.h"
#include "platform/qt/qt_window_snapshot_card.h"

namespace tovalo::qt {
namespace {

// The "Windows" page over the window screen of a simulated desktop on virtual time; the page
// is a real widget, shown on the test desktop. With TOVALO_SCREENSHOT_DIR set, each test leaves
// a picture of the page there.
class QtWindowSnapshotViewTest : public ::testing::Test, protected WindowSnapshotWorld {
  protected:
    // The page is built before any test body runs, so a test that needs other constructor
    // arguments resets it and builds its own.
    QtWindowSnapshotViewTest() { page = std::make_unique<QtWindowSnapshotView>(view); }

    // The page goes first, then deferred deletions are delivered, so any widget it left to
    // deleteLater is gone before finish() winds the world down.
    ~QtWindowSnapshotViewTest() override {
        page.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        finish();
    }

    // World work is settled before Qt's queue is drained, so events that this work posts are
    // handled in the same call.
    void showPage(int width = 900, int height = 640) {
        page->resize(width, height);
        page->show();
        settle();
        QApplication::processEvents();
    }

    // Press and release go at the widget's centre and are delivered synchronously. The virtual
    // runtime then runs until idle so work started by the click completes, and the Qt events that
    // work posts are processed. Tests that need more settling call settle() afterwards.
    void click(QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
        runtime->runUntilIdle();
        QApplication::processEvents();
    }

    // A linear search by snapshot title that returns the first match, or nullptr when no card has
    // that title.
    QtWindowSnapshotCard* cardTitled(const std::string& title) const {
        for (auto* card : page->cards()) {
            if (card->card().snapshot.title == title) {
                return card;
            }
        }
        return nullptr;
    }

    // Does nothing when the variable is unset or empty; otherwise writes "<name>.png" into that
    // directory, replacing any earlier picture.
    void screenshot(const char* name) const {
        const char* dir = std::getenv("TOVALO_SCREENSHOT_DIR");
        if (dir && *dir) {
            page->grab().save(QDir(dir).filePath(QString(name) + ".png"));
        }
    }

    std::unique_ptr<QtWindowSnapshotView> page;
};

TEST_F(QtWindowSnapshotViewTest, ShowingThePageLoadsACardPerWindowWithItsThumbnail) {
    open("Notes", Rect{100, 100, 1280, 720});
    open("Todo", Rect{300, 200, 200, 100});
    const auto pinned = open("Pinned", Rect{400, 300, 640, 480});
    pin(pinned, world.primaryDisplay());
    showPage();
    screenshot("windows-page");

    const auto cards = page->cards();
    ASSERT_EQ(cards.size(), 3u);
    const auto* notes = cardTitled("Notes");
    ASSERT_NE(notes, nullptr);
    // The 1280×720 window's picture comes out at 320×180, a quarter each way with its aspect kept.
    // The 200×100 one is checked at its own size.
    EXPECT_EQ(notes->picture().size(), QSize(320, 180));
    EXPECT_EQ(cardTitled("Todo")->picture().size(), QSize(200, 100));
    EXPECT_TRUE(cardTitled("Pinned")->card().isPinned);
    EXPECT_TRUE(cardTitled("Pinned")->card().isSelected);
    EXPECT_FALSE(notes->card().isSelected);
    // Four columns across what the grid leaves.
    EXPECT_EQ(notes->width(), static_cast<int>(WindowSnapshotView::cardWidth(
                                  page->cards().front()->parentWidget()->parentWidget()->width())));
    // The picture's height is the card width less 24, times 0.5625 (9/16), rounded; for example, a
    // 200 wide card gives 176 × 0.5625 = 99.
    EXPECT_EQ(notes->pictureRect().height(),
              static_cast<int>(std::lround((notes->width() - 24) * 0.5625)));
    EXPECT_EQ(page->statusLabel()->text(), "Pinned: 1 · Selected: 1 · Total: 3");
    EXPECT_TRUE(page->unpinAllButton()->isVisible());
    EXPECT_EQ(page->applyPinningButton()->text(), "Apply Pinning");
    EXPECT_EQ(page->pickerButton()->toolTip(), "Select Window to Pin");
    EXPECT_EQ(page->refreshButton()->toolTip(), "Refresh Window List");
    EXPECT_TRUE(page->displayButtons().empty());  // one display: no selector
}

TEST_F(QtWindowSnapshotViewTest, ClickingCardsAndApplyPinsTheMarkedWindows) {
    const auto notes = open("Notes", Rect{100, 100, 800, 600});
    open("Todo", Rect{300, 200, 400, 300});
    showPage();

    // After each click the card is found again by title rather than kept from before.
    click(cardTitled("Notes"));
    ASSERT_NE(cardTitled("Notes"), nullptr);
    EXPECT_TRUE(cardTitled("Notes")->card().isSelected);
    EXPECT_EQ(page->statusLabel()->text(), "Pinned: 0 · Selected: 1 · Total: 2");

    click(page->applyPinningButton());
    settle();
    QApplication::processEvents();
    EXPECT_EQ(pinnedIDs(), std::set<WindowID>{notes.windowID});
    EXPECT_TRUE(cardTitled("Notes")->card().isPinned);
    screenshot("windows-page-pinned");

    click(page->unpinAllButton());
    settle();
    EXPECT_TRUE(pinnedIDs().empty());
    EXPECT_FALSE(page->unpinAllButton()->isVisible());
}

TEST_F(QtWindowSnapshotViewTest, DisplayButtonsSwitchTheDisplayShown) {
    // The second display starts at x 1440, so "There" at x 1600 lies on it and "Here" stays on the
    // first.
    const DisplayID second = world.desktop->addDisplay(Rect{1440, 0, 1280, 800});
    open("Here", Rect{100, 100, 800, 600});
    open("There", Rect{1600, 100, 800, 600});
    showPage();
    screenshot("windows-page-two-displays");

    const auto buttons = page->displayButtons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), "Display 1: Built-in");
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(buttons[1]->text(), "Display 2: Unknown Display");

    click(buttons[1]);
    settle();
    QApplication::processEvents();
    EXPECT_EQ(view->selectedDisplayID(), second);
    ASSERT_EQ(page->cards().size(), 1u);
    EXPECT_EQ(page->cards().front()->card().snapshot.title, "There");
    EXPECT_TRUE(page->displayButtons().at(1)->isChecked());
}

TEST_F(QtWindowSnapshotViewTest, EmptyAndPermissionStatesReplaceTheGrid) {
    showPage();
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(page->emptyRefreshButton()->text(), "Refresh");
    screenshot("windows-page-empty");

    open("Late", Rect{100, 100, 800, 600});
    click(page->emptyRefreshButton());
    settle();
    QApplication::processEvents();
    EXPECT_FALSE(page->emptyState()->isVisible());
    EXPECT_EQ(page->cards().size(), 1u);

    // With permission withdrawn, only a refresh is needed to bring up the guide; no settle is
    // required first.
    commands->permitted = false;
    click(page->refreshButton());
    EXPECT_TRUE(page->permissionGuide()->isVisible());
}

TEST_F(QtWindowSnapshotViewTest, TheGuideItIsGivenStandsInWhileAPermissionIsMissing) {
    QWidget* guide = nullptr;
    page.reset();
    // The guide factory gets the parent to build into and has already run by the time the
    // constructor returns, as the next check shows.
    page = std::make_unique<QtWindowSnapshotView>(view, nullptr, [&guide](QWidget* parent) {
        guide = new QLabel("guide", parent);
        return guide;
    });
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(page->permissionGuide(), guide);
    open("Notes", Rect{100, 100, 800, 600});
    showPage();
    EXPECT_FALSE(guide->isVisible());

    commands->permitted = false;
    click(page->refreshButton());
    EXPECT_TRUE(guide->isVisible());
}

TEST_F(QtWindowSnapshotViewTest, HidingThePageStopsItsCapture) {
    open("Notes", Rect{100, 100, 800, 600});
    world.desktop->captureService().setFrameRate(0);  // no pictures: streams stay open
    page->resize(900, 640);
    page->show();
    // Virtual time is advanced without settle() so that streams are running before the page is
    // hidden.
    runtime->advanceBy(std::chrono::milliseconds(1200));
    ASSERT_GT(world.desktop->captureService().runningStreamCount(), 0);

    page->hide();
    runtime->runUntilIdle();
    // Hiding is checked both on the view's visibility and on the capture service, which must have
    // no active stream left.
    EXPECT_FALSE(view->isViewVisible());
    EXPECT_EQ(world.desktop->captureService().activeStreamCount(), 0);
}

}  // namespace
}  // namespace tovalo::qt
