// The window picker's surfaces on a real X server (Xvfb + openbox, no compositing manager unless
// a test plays one): what they put on screen for the core's state, where their input goes, and
// how they hold and release the keyboard.

#include "platform/qt/qt_selection_surfaces.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QPalette>
#include <QWidget>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "compositor_stand_in.h"
#include "platform/qt/qt_compositing_watch.h"
#include "platform/qt/qt_screen_geometry.h"
#include "platform/qt/qt_selection_capture_surface.h"
#include "platform/qt/qt_selection_capture_widget.h"
#include "platform/qt/qt_selection_outline_surface.h"
#include "platform/qt/qt_x11_connection.h"
#include "qt_test_desktop.h"
#include "support/x11/x_pixels.h"

namespace tovalo::qt {
namespace {

using namespace std::chrono_literals;
using testing::QtTestDesktop;

constexpr std::uint32_t kRed = 0xcc2020;
constexpr std::uint32_t kGreen = 0x20cc20;
// The window beneath the picker, in Qt (top-left) coordinates.
const QRect kWindow(300, 300, 400, 300);

class RecordingInput final : public SelectionSurfaceInput {
  public:
    void pointerMoved(Point point) override { moves.push_back(point); }
    void pointerPressed(Point point) override { presses.push_back(point); }
    void escapePressed() override { ++escapes; }

    std::vector<Point> moves;
    std::vector<Point> presses;
    int escapes = 0;
};

class QtSelectionSurfacesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session_ = QtTestDesktop::session();
        if (!session_) {
            GTEST_SKIP() << QtTestDesktop::skipReason();
        }
        Error error;
        connection_ = x11::Connection::open(session_->displayName(), &error);
        ASSERT_TRUE(connection_) << error.description;
        compositor_ = std::make_unique<testing::CompositorStandIn>(*connection_);
        window_ = std::make_unique<QWidget>();
        window_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        paintWindow(kRed);
        window_->setGeometry(kWindow);
        window_->show();
        ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return near(onScreen(inWindow()), kRed); }));
    }

    void TearDown() override {
        surface_.reset();
        outline_.reset();
        surfaces_.reset();
        window_.reset();
        playCompositor(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void paintWindow(std::uint32_t colour) {
        QPalette palette = window_->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(colour));
        window_->setPalette(palette);
        window_->setAutoFillBackground(true);
        window_->update();
    }

    Screen wholeScreen() const {
        return Screen{1, QtScreenGeometry::fromQt(QRect(0, 0, 1920, 1080)), {}, 1.0};
    }

    // The state the core gives a surface: the screen dimmed at 35 %, a hole over the window
    // and the HUD near the top.
    static SelectionCaptureSurfaceState dimmedWithHole(std::optional<QRect> hole) {
        SelectionCaptureSurfaceState state;
        state.dimColor = {0, 0, 0, 0.35};
        state.holeCornerRadius = 12;
        if (hole) {
            state.hole = QtScreenGeometry::fromQt(*hole);  // one screen: same flip
        }
        SelectionHudState& hud = state.hud;
        hud.isHidden = false;
        hud.opacity = 1;
        hud.panelFrame = Rect(780, 1080 - 66 - 120, 360, 120);
        hud.cornerRadius = 12;
        hud.background = {38 / 255.0, 36 / 255.0, 34 / 255.0, 0.9};
        hud.title = {
            "Pin Window", Rect(20, 120 - 14 - 20, 300, 20), FontSpec{}, {1, 1, 1, 0.92}, false};
        return state;
    }

    std::shared_ptr<QtCompositingWatch> watch() {
        if (!watch_) {
            watch_ = std::make_shared<QtCompositingWatch>();
        }
        return watch_;
    }

    void makeSurfaces() {
        surfaces_ = std::make_shared<QtSelectionSurfaces>(watch());
        input_ = std::make_shared<RecordingInput>();
    }

    void showSurface(const SelectionCaptureSurfaceState& state) {
        surface_ = surfaces_->makeCaptureSurface(wholeScreen(), input_);
        surface_->setState(state);
        surface_->orderFront();
        ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return isViewable(surface_->windowID()); }));
    }

    // Nothing blends here: a stand-in owns the compositing manager's selection, enough for the
    // surfaces to take the translucent path.
    void playCompositor(bool running) {
        if (!compositor_ || running == compositor_->isRunning()) {
            return;
        }
        compositor_->setRunning(running);
        ASSERT_TRUE(
            QtTestDesktop::pumpUntil([&] { return watch()->isCompositing().get() == running; }));
    }

    bool isViewable(WindowID window) {
        auto* c = connection_->get();
        x11::Reply<xcb_get_window_attributes_reply_t> reply{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)};
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    bool isOverrideRedirect(WindowID window) {
        auto* c = connection_->get();
        x11::Reply<xcb_get_window_attributes_reply_t> reply{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)};
        return reply && reply->override_redirect;
    }
    // The root's children bottom to top.
    std::vector<xcb_window_t> stacking() {
        auto* c = connection_->get();
        x11::Reply<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr)};
        if (!tree) {
            return {};
        }
        const auto* children = xcb_query_tree_children(tree.get());
        return {children, children + xcb_query_tree_children_length(tree.get())};
    }
    std::uint8_t probeKeyboard() {
        auto* c = connection_->get();
        x11::Reply<xcb_grab_keyboard_reply_t> reply(
            xcb_grab_keyboard_reply(c,
                                    xcb_grab_keyboard(c, 0, connection_->root(), XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            xcb_flush(c);
        }
        return reply ? reply->status : 0xff;
    }

    std::uint32_t onScreen(QPoint point) {
        return tovalo::testing::pixelAt(*connection_, connection_->root(), point.x(), point.y());
    }
    static QPoint inWindow() { return kWindow.center(); }
    static bool near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xff) -
                         static_cast<int>((b >> shift) & 0xff)) > tolerance) {
                return false;
            }
        }
        return true;
    }
    // `colour` under black at `alpha`.
    static std::uint32_t dimmed(std::uint32_t colour, double alpha) {
        std::uint32_t result = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const double channel = ((colour >> shift) & 0xff) * (1 - alpha);
            result |= static_cast<std::uint32_t>(std::lround(channel)) << shift;
        }
        return result;
    }
    bool waitForPixel(QPoint point, std::uint32_t colour, int tolerance = 3) {
        return QtTestDesktop::pumpUntil([&] { return near(onScreen(point), colour, tolerance); });
    }
    void run(const std::vector<std::string>& argv) {
        ASSERT_EQ(session_->run(argv).exitCode, 0) << argv.front();
    }

    tovalo::testing::XSession* session_ = nullptr;
    std::shared_ptr<x11::Connection> connection_;
    std::unique_ptr<QWidget> window_;
    std::shared_ptr<QtCompositingWatch> watch_;
    std::shared_ptr<QtSelectionSurfaces> surfaces_;
    std::shared_ptr<RecordingInput> input_;
    std::shared_ptr<SelectionCaptureSurface> surface_;
    std::shared_ptr<SelectionOutlineSurface> outline_;
    std::unique_ptr<testing::CompositorStandIn> compositor_;
};

// Without a compositing manager the surface draws the screen as it was when it was made, dims
// it and leaves the hole clear; the window beneath may change, the picture does not.
TEST_F(QtSelectionSurfacesTest, WithoutCompositingDimsAPictureOfTheScreenAroundTheHole) {
    makeSurfaces();
    const QRect hole = kWindow.adjusted(0, 0, -200, 0);  // the window's left half
    showSurface(dimmedWithHole(hole));
    EXPECT_TRUE(isOverrideRedirect(surface_->windowID()));
    EXPECT_EQ(stacking().back(), surface_->windowID()) << "the surface is not on top";

    const QPoint inHole = hole.center();
    const QPoint dimmedWindow(kWindow.right() - 50, kWindow.center().y());
    EXPECT_TRUE(waitForPixel(inHole, kRed));
    EXPECT_TRUE(waitForPixel(dimmedWindow, dimmed(kRed, 0.35)));
    // The HUD's panel, drawn over the dimming (its title is elsewhere in the panel).
    const QPoint inHud(1920 / 2 - 150, 66 + 110);
    EXPECT_TRUE(waitForPixel(inHud, 0x252322, 8));

    // The window turns green beneath: the surface still shows the picture.
    paintWindow(kGreen);
    QtTestDesktop::pumpUntil([] { return false; }, 200ms);
    EXPECT_TRUE(near(onScreen(inHole), kRed));

    // Moving the hole uncovers the other half of the same picture.
    surface_->setState(dimmedWithHole(kWindow.adjusted(200, 0, 0, 0)));
    EXPECT_TRUE(waitForPixel(dimmedWindow, kRed));
    EXPECT_TRUE(waitForPixel(inHole, dimmed(kRed, 0.35)));

    // Once closed, the live (green) window shows again.
    surface_->close();
    EXPECT_TRUE(waitForPixel(inHole, kGreen));
}

// Without a compositing manager the outline is drawn by the capture surface (a translucent
// window of its own would show black); its own window never appears.
TEST_F(QtSelectionSurfacesTest, WithoutCompositingTheCaptureSurfaceDrawsTheOutline) {
    makeSurfaces();
    showSurface(dimmedWithHole(kWindow));
    outline_ = surfaces_->makeOutlineSurface();
    // The outline lies 20 pixels inside the window here, over known colours.
    SelectionOutlineSurfaceState outline;
    outline.frame = QtScreenGeometry::fromQt(kWindow.adjusted(-6, -6, 6, 6));
    outline.alpha = 1;
    outline.outlineRect = Rect(26, 26, kWindow.width() - 40, kWindow.height() - 40);
    outline.cornerRadius = 12;
    outline.lineWidth = 4;
    outline.fill = {0, 0.478, 1, 0.18};
    outline.stroke = {0, 0.478, 1, 0.7};
    outline_->setState(outline);
    outline_->orderFront();

    // Red under 18 % blue inside; the stroke (70 % blue) over that on the edge.
    EXPECT_TRUE(waitForPixel(inWindow(), 0xa73048, 4));
    EXPECT_TRUE(waitForPixel(QPoint(kWindow.left() + 20, kWindow.center().y()), 0x3264c8, 6));
    EXPECT_FALSE(isViewable(outline_->windowID()));

    // At alpha 0 nothing of it is drawn.
    outline.alpha = 0;
    outline_->setState(outline);
    EXPECT_TRUE(waitForPixel(inWindow(), kRed));
}

// With a compositing manager the surfaces are translucent windows over the live desktop, and
// the outline is a window of its own above the capture surfaces.
TEST_F(QtSelectionSurfacesTest, WithCompositingTheOutlineIsAWindowAboveTheCaptureSurface) {
    playCompositor(true);
    makeSurfaces();
    showSurface(dimmedWithHole(kWindow));
    auto* capture = std::dynamic_pointer_cast<QtSelectionCaptureSurface>(surface_)->widget();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(capture->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(capture->picture());

    outline_ = surfaces_->makeOutlineSurface();
    SelectionOutlineSurfaceState outline;
    outline.frame = QtScreenGeometry::fromQt(kWindow.adjusted(-6, -6, 6, 6));
    outline.alpha = 1;
    outline.outlineRect = Rect(3, 3, kWindow.width() + 6, kWindow.height() + 6);
    outline.lineWidth = 1.5;
    outline.stroke = {0, 0.478, 1, 0.7};
    outline_->setState(outline);
    outline_->orderFront();
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return isViewable(outline_->windowID()); }));
    EXPECT_TRUE(isOverrideRedirect(outline_->windowID()));
    const auto order = stacking();
    EXPECT_EQ(order.back(), outline_->windowID());
    EXPECT_EQ(order[order.size() - 2], surface_->windowID());
    auto* outlineWidget = std::dynamic_pointer_cast<QtSelectionOutlineSurface>(outline_)->widget();
    EXPECT_EQ(outlineWidget->geometry(), kWindow.adjusted(-6, -6, 6, 6));

    // Clicks pass through the outline to the capture surface beneath.
    run({"xdotool", "mousemove", std::to_string(inWindow().x()), std::to_string(inWindow().y()),
         "click", "1"});
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return !input_->presses.empty(); }));

    // At alpha 0 the outline's window is gone from the screen.
    outline.alpha = 0;
    outline_->setState(outline);
    EXPECT_TRUE(QtTestDesktop::pumpUntil([&] { return !isViewable(outline_->windowID()); }));
}

// Pointer moves and presses reach the input in screen coordinates (bottom-left origin); Escape
// reaches it through the keyboard grab, and other keys go nowhere else meanwhile.
TEST_F(QtSelectionSurfacesTest, ForwardsPointerAndEscapeAndHoldsTheKeyboardMeanwhile) {
    makeSurfaces();
    showSurface(dimmedWithHole(std::nullopt));
    surfaces_->beginSelectionInput(input_);
    EXPECT_EQ(surfaces_->keyboardMode(), x11::KeyboardGrab::Mode::wholeKeyboard);
    EXPECT_EQ(probeKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);

    run({"xdotool", "mousemove", "500", "400"});
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] {
        return !input_->moves.empty() && input_->moves.back().x == 500 &&
               input_->moves.back().y == 1080 - 400;
    }));
    run({"xdotool", "click", "1"});
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return !input_->presses.empty(); }));
    EXPECT_EQ(input_->presses.back().x, 500);
    EXPECT_EQ(input_->presses.back().y, 680);

    run({"xdotool", "key", "a", "Escape"});
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return input_->escapes == 1; }));

    surfaces_->endSelectionInput();
    EXPECT_EQ(surfaces_->keyboardMode(), std::nullopt);
    EXPECT_EQ(probeKeyboard(), XCB_GRAB_STATUS_SUCCESS);
    run({"xdotool", "key", "Escape"});
    QtTestDesktop::pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(input_->escapes, 1) << "Escape still reported after the selection";
}

// A surfaces object that goes while a selection holds the keyboard lets go of it.
TEST_F(QtSelectionSurfacesTest, ReleasesTheKeyboardWhenDestroyedMidSelection) {
    makeSurfaces();
    surfaces_->beginSelectionInput(input_);
    ASSERT_EQ(probeKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    surfaces_.reset();
    EXPECT_EQ(probeKeyboard(), XCB_GRAB_STATUS_SUCCESS);
}

}  // namespace
}  // namespace tovalo::qt
