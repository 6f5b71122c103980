// An overlay panel over a white xterm on the test desktop (Xvfb + openbox, no compositing
// manager unless the test plays one by owning its selection). Wherever the panel is meant to be
// invisible the screen shows the xterm, and the panel neither paints nor takes the pointer; a
// picture at partial opacity is drawn opaque without a compositing manager and translucent with
// one.

#include <gtest/gtest.h>
#include <xcb/shape.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "compositor_stand_in.h"
#include "platform/qt/qt_panel.h"
#include "platform/qt/qt_panel_widget.h"
#include "platform/qt/qt_screen_geometry.h"
#include "platform/qt/qt_video_layer.h"
#include "platform/qt/qt_window_factory.h"
#include "platform/qt/qt_x11_connection.h"
#include "platform/x11/x11_surface_frame.h"
#include "qt_test_desktop.h"
#include "support/x11/x_pixels.h"

namespace tovalo::qt {
namespace {

using namespace std::chrono_literals;
using testing::QtTestDesktop;

constexpr std::uint32_t kWhite = 0xffffff;
constexpr std::uint32_t kRed = 0xff0000;

// A solid red BGRX frame of pixels.
class RedFrame final : public VideoFrame {
  public:
    RedFrame() : pixels_(32 * 16 * 4, 0) {
        for (std::size_t i = 0; i < 32 * 16; ++i) {
            pixels_[i * 4 + 2] = 0xff;
        }
    }
    std::uint32_t width() const override { return 32; }
    std::uint32_t height() const override { return 16; }
    std::size_t bytesPerRow() const override { return 32 * 4; }
    const std::uint8_t* data() const override { return pixels_.data(); }
    TimePoint timestamp() const override { return {}; }
    bool isValid() const override { return true; }

  private:
    std::vector<std::uint8_t> pixels_;
};

// Records the pointer entering and leaving a widget, and its presses.
class PointerRecorder final : public QObject {
  public:
    std::vector<std::string> events;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Enter:
                events.push_back("enter");
                break;
            case QEvent::Leave:
                events.push_back("leave");
                break;
            case QEvent::MouseButtonPress:
                events.push_back("press");
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }
};

enum class Picture { onServer, pixels, none };

// One white xterm for the whole suite; a panel over it per test, made as the program makes
// them (so it follows the compositing manager), and a connection of the test's own that can
// play a compositing manager.
class QtPanelSeeThroughTest : public ::testing::Test {
  protected:
    static constexpr QRect kPanelRect{150, 150, 200, 100};
    static constexpr QPoint kInside{250, 200};

    static void SetUpTestSuite() {
        auto* session = QtTestDesktop::session();
        if (!session || !qtX11Connection()) {
            return;
        }
        xterm_ = session->spawn({"xterm", "-bg", "white", "-geometry", "80x24+100+100", "-e", "sh",
                                 "-c", "exec sleep 1000"});
        session->waitForClientWindow(xterm_, 20s);
    }

    static void TearDownTestSuite() {
        if (auto* session = QtTestDesktop::session(); session && xterm_ > 0) {
            session->terminate(xterm_);
            xterm_ = -1;
        }
    }

    void SetUp() override {
        session_ = QtTestDesktop::session();
        if (!session_ || !qtX11Connection() || xterm_ <= 0) {
            GTEST_SKIP() << "needs Qt on an X server with an xterm";
        }
        Error error;
        connection_ = x11::Connection::open(session_->displayName(), &error);
        ASSERT_TRUE(connection_) << error.description;
        compositor_ = std::make_unique<testing::CompositorStandIn>(*connection_);
        movePointer(QPoint(1900, 1060));
        ASSERT_EQ(onScreen(kInside), kWhite) << "the xterm is not where the panel goes";

        WindowCreationOptions options;
        options.isPanel = true;
        options.styleMask = WindowStyle::borderless | WindowStyle::nonactivatingPanel;
        options.contentRect = QtScreenGeometry::fromQt(kPanelRect);
        panel_ = std::dynamic_pointer_cast<QtPanel>(factory_.makeWindow(options));
        ASSERT_TRUE(panel_);
        panel_->setVideoLayer(layer_);
        panel_->widget()->installEventFilter(&pointer_);
    }

    void TearDown() override {
        if (panel_) {
            panel_->close();
        }
        playCompositor(false);
    }

    void show(Picture picture, double opacity) {
        switch (picture) {
            case Picture::onServer:
                layer_->enqueue(std::make_shared<const x11::SurfaceFrame>(
                    tovalo::testing::makeSplitPixmap(connection_, 40, 20, kRed, kRed),
                    TimePoint{}));
                break;
            case Picture::pixels:
                layer_->enqueue(std::make_shared<RedFrame>());
                break;
            case Picture::none:
                layer_->flushAndRemoveImage();
                break;
        }
        panel_->setVideoOpacity(opacity);
        if (!panel_->isVisible()) {
            panel_->orderFrontRegardless();
            ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return isMapped(); }));
        }
    }

    // Owns (or gives up) the selection a compositing manager owns, and waits until the panels
    // know. Nothing blends here, so translucent pixels reach the screen as they are drawn.
    void playCompositor(bool running) {
        if (!compositor_ || running == compositor_->isRunning()) {
            return;
        }
        compositor_->setRunning(running);
        ASSERT_TRUE(QtTestDesktop::pumpUntil(
            [&] { return factory_.compositing().isCompositing().get() == running; }));
    }

    bool isMapped() {
        auto* c = connection_->get();
        x11::Reply<xcb_get_window_attributes_reply_t> reply{xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, panel_->windowNumber()), nullptr)};
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Whether the panel's window exists anywhere on screen (its bounding shape is not empty).
    bool panelExistsOnScreen() {
        auto* c = connection_->get();
        x11::Reply<xcb_shape_get_rectangles_reply_t> shape{xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, panel_->windowNumber(), XCB_SHAPE_SK_BOUNDING),
            nullptr)};
        return shape && xcb_shape_get_rectangles_rectangles_length(shape.get()) > 0;
    }

    std::uint32_t onScreen(QPoint point) {
        return tovalo::testing::pixelAt(*connection_, connection_->root(), point.x(), point.y());
    }

    static bool near(std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xff) -
                         static_cast<int>((b >> shift) & 0xff)) > 2) {
                return false;
            }
        }
        return true;
    }

    // Lets Qt paint what is pending and the server carry out all Qt asked for, so the screen
    // shows what the panel draws now.
    void settle() {
        QCoreApplication::processEvents();
        xcb_connection_t* c = qtX11Connection();
        x11::Reply<xcb_get_input_focus_reply_t> sync{
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
    }

    bool waitForScreen(std::uint32_t colour) {
        return QtTestDesktop::pumpUntil([&] { return near(onScreen(kInside), colour); });
    }

    void movePointer(QPoint point) {
        ASSERT_EQ(session_
                      ->run({"xdotool", "mousemove", std::to_string(point.x()),
                             std::to_string(point.y())})
                      .exitCode,
                  0);
    }

    static inline pid_t xterm_ = -1;
    tovalo::testing::XSession* session_ = nullptr;
    std::shared_ptr<x11::Connection> connection_;
    std::unique_ptr<testing::CompositorStandIn> compositor_;
    std::shared_ptr<ManualDispatchRuntime> runtime_ = ManualDispatchRuntime::make();
    QtWindowFactory factory_{runtime_};
    std::shared_ptr<QtVideoLayer> layer_ = std::make_shared<QtVideoLayer>();
    std::shared_ptr<QtPanel> panel_;
    PointerRecorder pointer_;
};

struct LookCase {
    const char* name;
    bool compositor;
    Picture picture;
    double opacity;
    double alpha;
    // What the screen shows inside the panel; white: the xterm, the panel absent.
    std::uint32_t screen;
};

void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

class QtPanelLookTest : public QtPanelSeeThroughTest,
                        public ::testing::WithParamInterface<LookCase> {};

TEST_P(QtPanelLookTest, ShowsThePictureOrNothingAtAll) {
    const LookCase& c = GetParam();
    playCompositor(c.compositor);
    // From the opaque picture, so what the screen shows next is the panel's doing.
    show(Picture::onServer, 1.0);
    ASSERT_TRUE(waitForScreen(kRed));
    panel_->setAlphaValue(c.alpha);
    show(c.picture, c.opacity);
    settle();
    EXPECT_TRUE(waitForScreen(c.screen)) << std::hex << onScreen(kInside);
    EXPECT_EQ(panelExistsOnScreen(), c.screen != kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, QtPanelLookTest,
    ::testing::Values(
        LookCase{"Opaque", false, Picture::onServer, 1.0, 1.0, kRed},
        // Without a compositing manager nothing blends: partial opacity is drawn opaque rather
        // than darkened towards black.
        LookCase{"HalfWithoutCompositor", false, Picture::onServer, 0.5, 1.0, kRed},
        LookCase{"HalfPixelsWithoutCompositor", false, Picture::pixels, 0.5, 1.0, kRed},
        LookCase{"ZeroWithoutCompositor", false, Picture::onServer, 0.0, 1.0, kWhite},
        LookCase{"ZeroPixelsWithoutCompositor", false, Picture::pixels, 0.0, 1.0, kWhite},
        // Before the first picture of a capture.
        LookCase{"NoPictureWithoutCompositor", false, Picture::none, 1.0, 1.0, kWhite},
        LookCase{"TransparentWindowWithoutCompositor", false, Picture::onServer, 1.0, 0.0, kWhite},
        // With one, translucency stays: the pixels are drawn at half for it to blend.
        LookCase{"HalfWithCompositor", true, Picture::onServer, 0.5, 1.0, 0x800000},
        LookCase{"HalfPixelsWithCompositor", true, Picture::pixels, 0.5, 1.0, 0x800000},
        LookCase{"ZeroWithCompositor", true, Picture::onServer, 0.0, 1.0, kWhite},
        LookCase{"NoPictureWithCompositor", true, Picture::none, 1.0, 1.0, kWhite}),
    [](const ::testing::TestParamInfo<LookCase>& param) { return std::string(param.param.name); });

TEST_F(QtPanelSeeThroughTest, FollowsACompositingManagerThatStartsAndStopsLater) {
    show(Picture::onServer, 0.5);
    settle();
    ASSERT_TRUE(waitForScreen(kRed));
    playCompositor(true);
    EXPECT_TRUE(waitForScreen(0x800000)) << std::hex << onScreen(kInside);
    playCompositor(false);
    EXPECT_TRUE(waitForScreen(kRed)) << std::hex << onScreen(kInside);
}

// The pointer over a panel that vanishes belongs to the window beneath (X reports a leave), and
// clicks reach that window; when the picture comes back the panel takes the pointer again.
TEST_F(QtPanelSeeThroughTest, AVanishedPanelHandsThePointerToTheWindowBeneathAndTakesItBack) {
    show(Picture::onServer, 1.0);
    ASSERT_TRUE(waitForScreen(kRed));
    movePointer(kInside);
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return pointer_.events.size() == 1; }));

    panel_->setVideoOpacity(0.0);
    EXPECT_TRUE(QtTestDesktop::pumpUntil([&] { return pointer_.events.size() == 2; }));
    ASSERT_EQ(session_->run({"xdotool", "click", "1"}).exitCode, 0);
    EXPECT_TRUE(waitForScreen(kWhite));

    panel_->setVideoOpacity(1.0);
    EXPECT_TRUE(QtTestDesktop::pumpUntil([&] { return pointer_.events.size() == 3; }));
    EXPECT_EQ(pointer_.events, (std::vector<std::string>{"enter", "leave", "enter"}));
    EXPECT_TRUE(panel_->isVisible()) << "stays mapped throughout";
}

}  // namespace
}  // namespace tovalo::qt
