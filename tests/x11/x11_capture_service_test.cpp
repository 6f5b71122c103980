/*
 * End-to-end tests of X11CaptureService against a private X session: one XSession with a window
 * manager shared by the whole suite, paint-client processes whose windows are captured, and
 * recorders that collect frames, stop errors and completions. The service runs on a
 * ManualDispatchRuntime, so its pacing timers move only when a test advances virtual time, while
 * frames are handed over on a threaded serial queue; settle() waits for both.
 * X11SurfaceCaptureTest reruns the fixture with server-surface delivery, in which frames keep a
 * server pixmap instead of pixels. Every test skips when no X server starts or the paint client is
 * not built.
 */
#include "platform/x11/x11_capture_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "base/run_loop.h"
#include "capture/stream_session_handler.h"
#include "capture/thumbnail_size.h"
#include "platform/sim/sim_error_reporting_client.h"
#include "platform/sim/sim_uncaught_exception_hooks.h"
#include "platform/x11/x11_capture_errors.h"
#include "platform/x11/x11_capture_stream.h"
#include "platform/x11/x11_surface_frame.h"
#include "support/forwarding_capture_service.h"
#include "support/x11/paint_client_process.h"
#include "support/x11/x_session.h"

namespace tovalo::x11 {
namespace {

using tovalo::testing::XSession;
using Painter = tovalo::testing::PaintClientProcess;
using namespace std::chrono_literals;

constexpr auto kGuard = 20s;  // a failure guard only: every wait wakes on an event

// 0xRRGGBB of one pixel of a B, G, R, X frame.
std::uint32_t colourAt(const VideoFrame& frame, std::uint32_t x, std::uint32_t y) {
    // Four bytes per pixel in B, G, R, X order; blue goes to the low byte and red to the third, so
    // bytes aa 66 22 read as 0x2266aa and the X byte is ignored.
    const std::uint8_t* pixel = frame.data() + y * frame.bytesPerRow() + x * 4;
    return static_cast<std::uint32_t>(pixel[0]) | (static_cast<std::uint32_t>(pixel[1]) << 8) |
           (static_cast<std::uint32_t>(pixel[2]) << 16);
}

std::uint32_t centreColour(const VideoFrame& frame) {
    // Integer halves: a 240x160 frame is sampled at (120, 80).
    return colourAt(frame, frame.width() / 2, frame.height() / 2);
}

// Top left, top right, bottom left, bottom right.
std::array<std::uint32_t, 4> cornerColours(const VideoFrame& frame) {
    // The last column and row, so each corner is the outermost pixel.
    const std::uint32_t right = frame.width() - 1;
    const std::uint32_t bottom = frame.height() - 1;
    return {colourAt(frame, 0, 0), colourAt(frame, right, 0), colourAt(frame, 0, bottom),
            colourAt(frame, right, bottom)};
}

// Records what reaches one output; optionally keeps the frames (and so their buffers).
class FrameRecorder final : public SCStreamOutput {
  public:
    // A summary of one frame taken while it is delivered, so keeping it does not hold the frame's
    // buffer.
    struct Seen {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t colour = 0;
        std::array<std::uint32_t, 4> corners{};
        TimePoint timestamp;
    };

    // The whole call holds the mutex, so the summary, the kept reference and the wake-up are seen
    // together by waiters.
    void didOutputFrame(SCStream&, const VideoFrameRef& frame) override {
        std::lock_guard lock(mutex_);
        if (inside_++ != 0) {
            overlapped_ = true;
        }
        seen_.push_back({frame->width(), frame->height(), centreColour(*frame),
                         cornerColours(*frame), frame->timestamp()});
        // Keeping the reference keeps the frame alive; the buffer test uses this to hold every
        // buffer the stream has.
        if (keepFrames_) {
            kept_.push_back(frame);
        }
        --inside_;
        // Wakes waitForFrame, which rechecks its predicate against the newest frame.
        changed_.notify_all();
    }

    std::vector<Seen> frames() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t count() const { return frames().size(); }
    bool waitForColour(std::uint32_t colour) {
        return waitForFrame([&](const Seen& frame) { return frame.colour == colour; });
    }
    // The predicate is checked only against the newest frame; it is false when kGuard passes
    // first.
    bool waitForFrame(const std::function<bool(const Seen&)>& predicate) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGuard,
                                 [&] { return !seen_.empty() && predicate(seen_.back()); });
    }
    void keepFrames(bool keep) {
        std::lock_guard lock(mutex_);
        keepFrames_ = keep;
    }
    VideoFrameRef lastKept() const {
        std::lock_guard lock(mutex_);
        // Null when no frame was kept, so callers assert before using it.
        return kept_.empty() ? nullptr : kept_.back();
    }
    VideoFrameRef firstKept() const {
        std::lock_guard lock(mutex_);
        return kept_.empty() ? nullptr : kept_.front();
    }
    // The references move to a local vector under the lock and are dropped when it goes out of
    // scope after the lock is released.
    void releaseFrames() {
        std::vector<VideoFrameRef> frames;
        {
            std::lock_guard lock(mutex_);
            frames.swap(kept_);
        }
    }
    bool overlapped() const {
        std::lock_guard lock(mutex_);
        return overlapped_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    std::vector<VideoFrameRef> kept_;
    bool keepFrames_ = false;
    int inside_ = 0;
    bool overlapped_ = false;
};

class RecordingDelegate final : public SCStreamDelegate {
  public:
    void didStopWithError(SCStream&, const Error& error) override {
        std::lock_guard lock(mutex_);
        // Every stop error is kept, so a test can count that a stream ended exactly once.
        errors_.push_back(error);
        changed_.notify_all();
    }
    std::vector<Error> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    bool waitForError() {
        std::unique_lock lock(mutex_);
        // True once any error arrived, false after kGuard.
        return changed_.wait_for(lock, kGuard, [&] { return !errors_.empty(); });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Error> errors_;
};

// Collects the answers of a completion and waits for the first.
struct Completions {
    std::mutex mutex;
    std::condition_variable changed;
    // Each call of the callback appends one result, so count() shows whether a completion ran more
    // than once.
    std::vector<std::optional<Error>> results;

    CaptureCompletion callback() {
        return [this](const std::optional<Error>& error) {
            std::lock_guard lock(mutex);
            results.push_back(error);
            changed.notify_all();
        };
    }
    std::optional<Error> wait() {
        std::unique_lock lock(mutex);
        const bool done = changed.wait_for(lock, kGuard, [&] { return !results.empty(); });
        // On timeout a made-up error is returned, so a test expecting nullopt fails instead of
        // hanging.
        return done ? results.front() : Error{"test", 0, "no completion"};
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return results.size();
    }
};

class X11CaptureServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // One session for the whole suite, held as a raw pointer and deleted in TearDownTestSuite.
        session_ = XSession::start({}, &skipReason_).release();
        if (session_) {
            // New windows are managed only once the window manager runs its event loop: a
            // desktop switch it carries out shows that it does.
            Connection& connection = session_->connection();
            // _NET_CURRENT_DESKTOP is one 32-bit CARDINAL on the root window; the check below
            // wants exactly 4 bytes.
            const xcb_atom_t current = connection.atom("_NET_CURRENT_DESKTOP");
            auto desktopIs = [&](std::uint32_t desktop) {
                Reply<xcb_get_property_reply_t> reply(
                    xcb_get_property_reply(connection.get(),
                                           xcb_get_property(connection.get(), 0, connection.root(),
                                                            current, XCB_ATOM_CARDINAL, 0, 1),
                                           nullptr));
                return reply && xcb_get_property_value_length(reply.get()) == 4 &&
                       *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) ==
                           desktop;
            };
            // Switching to desktop 1 and back to 0 proves the window manager carried out a request
            // and leaves every test on desktop 0.
            for (const std::uint32_t desktop : {1u, 0u}) {
                // A request that arrives while it starts is dropped: ask again now and then.
                auto asked = std::chrono::steady_clock::time_point();
                session_->waitUntil(
                    [&] {
                        if (desktopIs(desktop)) {
                            return true;
                        }
                        // Asks again at most every 200 ms; `asked` starts at the clock's epoch, so
                        // the first check asks at once.
                        if (std::chrono::steady_clock::now() - asked > 200ms) {
                            asked = std::chrono::steady_clock::now();
                            session_->run({"wmctrl", "-s", std::to_string(desktop)});
                        }
                        return false;
                    },
                    kGuard);
            }
        }
        // The session stays up; only the reason is recorded, and SetUp skips each test with it.
        if (session_ && !std::filesystem::exists(Painter::executable())) {
            skipReason_ = "tovalo_paint_client is not built next to the tests";
        }
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        if (!session_ || !std::filesystem::exists(Painter::executable())) {
            GTEST_SKIP() << skipReason_;
        }
        Error error;
        // The service uses the virtual runtime and the fixture's delivery mode, which
        // X11SurfaceCaptureTest changes before SetUp runs.
        service_ = X11CaptureService::create(session_->displayName(), runtime_, applications_,
                                             &error, frameDelivery_);
        ASSERT_TRUE(service_) << error.description;
    }

    void TearDown() override {
        // The service goes before the painters, so its streams end while their windows still
        // exist.
        service_.reset();
        painters_.clear();
    }

    Painter& startPainter(std::uint32_t colour, const std::string& geometry = "240x160",
                          const std::string& position = "",
                          std::vector<std::string> arguments = {}) {
        // The title "painter" is what the shareable-content test expects to find.
        arguments.insert(arguments.end(), {"--size", geometry, "--color", Painter::hex(colour),
                                           "--title", "painter"});
        if (!position.empty()) {
            arguments.insert(arguments.end(), {"--position", position});
        }
        // The painter is kept by the fixture and ended in TearDown; the returned reference stays
        // valid because the vector holds pointers.
        painters_.push_back(std::make_unique<Painter>(*session_, arguments, kGuard));
        EXPECT_NE(painters_.back()->window(), XCB_NONE);
        return *painters_.back();
    }

    // Sends one line; returns once the server has drawn what it asked for.
    static bool send(Painter& painter, const std::string& line) { return painter.send(line); }
    static bool paint(Painter& painter, std::uint32_t colour) { return painter.paint(colour); }

    // The window the window manager says is active.
    xcb_window_t activeWindow() {
        Connection& connection = session_->connection();
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection.get(),
            xcb_get_property(connection.get(), 0, connection.root(),
                             connection.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        // One window id is 4 bytes; anything else, or a failed query, gives XCB_NONE.
        return reply && xcb_get_property_value_length(reply.get()) == 4
                   ? *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()))
                   : xcb_window_t{XCB_NONE};
    }

    // The window-manager frame around `client` (its ancestor below the root).
    xcb_window_t frameOf(xcb_window_t client) {
        Connection& connection = session_->connection();
        xcb_window_t window = client;
        for (;;) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(
                connection.get(), xcb_query_tree(connection.get(), window), nullptr));
            // Walks parents until the next one is the root; a client with no frame, or a failed
            // query, returns the window reached so far.
            if (!tree || tree->parent == tree->root) {
                return window;
            }
            window = tree->parent;
        }
    }

    // Size of the window-manager frame around `client`.
    std::pair<std::uint32_t, std::uint32_t> frameSize(xcb_window_t client) {
        Connection& connection = session_->connection();
        const xcb_window_t window = frameOf(client);
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
            connection.get(), xcb_get_geometry(connection.get(), window), nullptr));
        // 0x0 when the geometry query fails.
        return geometry ? std::pair<std::uint32_t, std::uint32_t>{geometry->width, geometry->height}
                        : std::pair<std::uint32_t, std::uint32_t>{0, 0};
    }

    struct Capture {
        std::shared_ptr<X11CaptureStream> stream;
        std::shared_ptr<FrameRecorder> frames = std::make_shared<FrameRecorder>();
        std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    };

    Capture makeCapture(const Painter& painter, SCStreamConfiguration configuration = {}) {
        Capture capture;
        // Cast to X11CaptureStream for the buffer counters and outputCount that only that type
        // offers.
        capture.stream = std::dynamic_pointer_cast<X11CaptureStream>(service_->makeStream(
            SCContentFilter{painter.window()}, configuration, capture.delegate));
        // addStreamOutput returns an error only on failure, so an empty optional means the output
        // was added.
        EXPECT_FALSE(capture.stream->addStreamOutput(capture.frames, frameQueue_));
        return capture;
    }

    std::optional<Error> start(SCStream& stream) {
        Completions completions;
        stream.startCapture(completions.callback());
        // Blocks up to kGuard for the completion, so the start has finished when this returns.
        return completions.wait();
    }
    std::optional<Error> stop(SCStream& stream) {
        Completions completions;
        stream.stopCapture(completions.callback());
        return completions.wait();
    }

    // Every change drawn so far has been turned into frames, and those frames were handed over.
    void settle() {
        // The service has turned every drawn change into frames before the empty task is queued
        // behind their delivery.
        service_->waitUntilIdle();
        // An empty task run synchronously on the serial frame queue returns only after every
        // delivery queued before it.
        frameQueue_->sync([] {});
    }
    // Moves the service's clock; pacing timers that come due hand their work to the service.
    void advance(Duration duration) {
        // Advancing fires the pacing timers that come due, and settle then waits for the frames
        // they produce.
        runtime_->advanceBy(duration);
        settle();
    }

    // A client-side-decorated window: frames hold what it shows, never its shadow, and follow
    // when it announces other margins (the shadow painted around the content stays the same).
    void expectFramesWithoutTheShadow() {
        constexpr std::uint32_t kContent = 0x2266aa;
        constexpr std::uint32_t kShadow = 0xff00ff;
        // The margins add up to 16 on each axis, 6+10 and 4+12, which is why frames below are the
        // frame size less 16.
        Painter& painter =
            startPainter(kContent, "240x160", "",
                         {"--frame-extents", "6,10,4,12", "--shadow-color", Painter::hex(kShadow)});
        const auto [width, height] = frameSize(painter.window());
        Capture capture = makeCapture(painter);
        ASSERT_EQ(start(*capture.stream), std::nullopt);
        ASSERT_TRUE(capture.frames->waitForColour(kContent));
        // Waits for frames still in flight so the last one read is the final picture.
        settle();
        auto frame = capture.frames->frames().back();
        EXPECT_EQ(frame.width, width - 16);
        EXPECT_EQ(frame.height, height - 16);
        // All four corners are content: none of the shadow band lies inside the frame.
        EXPECT_EQ(frame.corners,
                  (std::array<std::uint32_t, 4>{kContent, kContent, kContent, kContent}));

        // Maximised, a client drops its shadow margins: the whole window is what it shows.
        ASSERT_TRUE(painter.send("extents 0,0,0,0"));
        // Waits for a frame as wide as the whole window, which arrives once the new extents are
        // seen.
        ASSERT_TRUE(capture.frames->waitForFrame(
            [&](const FrameRecorder::Seen& seen) { return seen.width == width; }));
        frame = capture.frames->frames().back();
        EXPECT_EQ(frame.height, height);
        EXPECT_EQ(frame.colour, kContent);
        // With no margins the painted shadow band now reaches the corners while the centre stays
        // content.
        EXPECT_EQ(frame.corners,
                  (std::array<std::uint32_t, 4>{kShadow, kShadow, kShadow, kShadow}));
    }

    // A thumbnail stream: the picture is the window's (what it shows, without its shadow),
    // shrunk to the thumbnail's size, as pixels in this process whatever the delivery.
    void expectThumbnailsOfTheWindow() {
        constexpr std::uint32_t kContent = 0x3a7a2c;
        constexpr std::uint32_t kShadow = 0xff00ff;
        Painter& painter =
            startPainter(kContent, "800x500", "",
                         {"--frame-extents", "6,10,4,12", "--shadow-color", Painter::hex(kShadow)});
        const auto [frameWidth, frameHeight] = frameSize(painter.window());
        // Sized from the content, the frame less its 16 pixels of margin on each axis; an 800-wide
        // window gives 320.
        const ThumbnailSize size = ThumbnailSize::forWindow(frameWidth - 16, frameHeight - 16);
        ASSERT_EQ(size.width, 320u);
        SCStreamConfiguration configuration;
        configuration.width = size.width;
        configuration.height = size.height;
        configuration.isThumbnail = true;
        Capture capture = makeCapture(painter, configuration);
        // Kept so the last frame can be checked for its type and row length.
        capture.frames->keepFrames(true);
        ASSERT_EQ(start(*capture.stream), std::nullopt);
        ASSERT_TRUE(capture.frames->waitForColour(kContent));
        settle();
        auto frame = capture.frames->frames().back();
        EXPECT_EQ(frame.width, size.width);
        EXPECT_EQ(frame.height, size.height);
        EXPECT_EQ(frame.corners,
                  (std::array<std::uint32_t, 4>{kContent, kContent, kContent, kContent}));
        const auto kept = capture.frames->lastKept();
        ASSERT_TRUE(kept);
        // Not a SurfaceFrame even when surfaces are delivered: thumbnail pixels live in this
        // process.
        EXPECT_FALSE(std::dynamic_pointer_cast<const SurfaceFrame>(kept));
        // Rows are exactly width times 4 bytes, with no padding.
        EXPECT_EQ(kept->bytesPerRow(), size.width * 4u);

        ASSERT_TRUE(paint(painter, 0x102030));
        EXPECT_TRUE(capture.frames->waitForColour(0x102030));
        // Released before the stop so no kept frame still holds a buffer.
        capture.frames->releaseFrames();
        EXPECT_EQ(stop(*capture.stream), std::nullopt);
    }

    static XSession* session_;
    static std::string skipReason_;

    std::shared_ptr<ManualDispatchRuntime> runtime_ = ManualDispatchRuntime::make();
    std::shared_ptr<RunLoop> loop_ = std::make_shared<RunLoop>();
    std::shared_ptr<DispatchRuntime> delivery_ = DispatchRuntime::makeThreaded(loop_);
    std::shared_ptr<DispatchQueue> frameQueue_ = delivery_->makeSerialQueue("frames");
    FrameDelivery frameDelivery_ = FrameDelivery::clientPixels;
    std::shared_ptr<const DesktopEntryIndex> applications_ = DesktopEntryIndex::load({});
    std::shared_ptr<X11CaptureService> service_;
    std::vector<std::unique_ptr<Painter>> painters_;
};

// Set once by SetUpTestSuite and read by every test.
XSession* X11CaptureServiceTest::session_ = nullptr;
std::string X11CaptureServiceTest::skipReason_;

TEST_F(X11CaptureServiceTest, FramesShowTheWindowFrameWithTheClientsPixelsAsTheyChange) {
    Painter& painter = startPainter(0xff0000);
    Capture capture = makeCapture(painter);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(capture.frames->waitForColour(0xff0000));

    const auto [width, height] = frameSize(painter.window());
    const auto first = capture.frames->frames().back();
    EXPECT_EQ(first.width, width);  // the frame, decorations included
    EXPECT_EQ(first.height, height);
    // Taller than the client's 160 pixels because the window manager's decorations are included.
    EXPECT_GT(first.height, 160u);

    // Each new colour must reach the recorder; a frame that missed a change would time out here.
    for (const std::uint32_t colour : {0x00ff00u, 0x0000ffu, 0x123456u}) {
        ASSERT_TRUE(paint(painter, colour));
        EXPECT_TRUE(capture.frames->waitForColour(colour)) << std::hex << colour;
    }
    // Frames were never handed to the output while it was still inside an earlier one.
    EXPECT_FALSE(capture.frames->overlapped());
    EXPECT_EQ(stop(*capture.stream), std::nullopt);
}

TEST_F(X11CaptureServiceTest, CoveredWindowIsStillCaptured) {
    Painter& covered = startPainter(0x204060, "300x200", "100,100");
    startPainter(0xffffff, "400x300", "50,50");  // mapped last, so on top
    Capture capture = makeCapture(covered);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(paint(covered, 0x00aa00));
    EXPECT_TRUE(capture.frames->waitForColour(0x00aa00));
    settle();
    // Every frame, not only the last, is checked for the covering window's white.
    for (const auto& frame : capture.frames->frames()) {
        EXPECT_NE(frame.colour, 0xffffffu) << "the covering window leaked into the capture";
    }
}

TEST_F(X11CaptureServiceTest, ResizeGivesFramesOfTheNewSizeOnceReconfigured) {
    Painter& painter = startPainter(0x884422, "240x160");
    const auto [width, height] = frameSize(painter.window());
    SCStreamConfiguration configuration;
    configuration.width = width;
    configuration.height = height;
    Capture capture = makeCapture(painter, configuration);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(capture.frames->waitForColour(0x884422));

    // xdotool resizes the client; the frame follows once the window manager handles it, which the
    // wait below observes.
    ASSERT_EQ(
        session_->run({"xdotool", "windowsize", std::to_string(painter.window()), "400", "300"})
            .exitCode,
        0);
    ASSERT_TRUE(
        session_->waitUntil([&] { return frameSize(painter.window()).first != width; }, kGuard));
    const auto [newWidth, newHeight] = frameSize(painter.window());
    ASSERT_TRUE(paint(painter, 0x113355));
    ASSERT_TRUE(capture.frames->waitForColour(0x113355));
    // Before reconfiguration the larger window is scaled into the configured size.
    EXPECT_EQ(capture.frames->frames().back().width, width);
    EXPECT_EQ(capture.frames->frames().back().height, height);

    configuration.width = newWidth;
    configuration.height = newHeight;
    Completions update;
    // After the update a frame of the new size arrives with no new paint, as the settle and check
    // below show.
    capture.stream->updateConfiguration(configuration, update.callback());
    EXPECT_EQ(update.wait(), std::nullopt);
    settle();
    const auto last = capture.frames->frames().back();
    EXPECT_EQ(last.width, newWidth);
    EXPECT_EQ(last.height, newHeight);
    EXPECT_EQ(last.colour, 0x113355u);
}

TEST_F(X11CaptureServiceTest, NoFramesWhileTheWindowDoesNotChange) {
    Painter& painter = startPainter(0x445566);
    Capture capture = makeCapture(painter);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(capture.frames->waitForColour(0x445566));
    // The window manager redraws a new window's decoration when it focuses it; those are real
    // changes. Let that happen, then wait until a whole second passes without any.
    ASSERT_TRUE(session_->waitUntil([&] { return activeWindow() == painter.window(); }, kGuard));
    std::size_t before = 0;
    // Up to ten virtual seconds, stopping at the first second in which no frame arrived.
    for (int round = 0; round < 10; ++round) {
        settle();
        before = capture.frames->count();
        advance(seconds(1));
        settle();
        if (capture.frames->count() == before) {
            break;
        }
    }

    advance(seconds(10));
    // Ten more virtual seconds with no change produce no frame: nothing is sent on a timer alone.
    EXPECT_EQ(capture.frames->count(), before);

    // A change is shown (a client that draws it in several steps may give several frames).
    ASSERT_TRUE(paint(painter, 0x665544));
    settle();
    EXPECT_GE(capture.frames->count(), before + 1);
    EXPECT_EQ(capture.frames->frames().back().colour, 0x665544u);
}

TEST_F(X11CaptureServiceTest, PacingKeepsFramesAtLeastTheMinimumIntervalApart) {
    Painter& painter = startPainter(0x010101);
    SCStreamConfiguration configuration;
    // Frames at least one second apart.
    configuration.minimumFrameInterval = seconds(1);
    Capture capture = makeCapture(painter, configuration);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    settle();
    // Only the first frame, taken at start.
    ASSERT_EQ(capture.frames->count(), 1u);

    // Changes within the interval wait for its end and make one frame of the latest picture.
    ASSERT_TRUE(paint(painter, 0x020202));
    ASSERT_TRUE(paint(painter, 0x030303));
    settle();
    // Both changes came within the interval, so neither has a frame yet.
    EXPECT_EQ(capture.frames->count(), 1u);
    // 999 ms after the first frame the pending one still waits; at 1000 ms exactly one frame of
    // the newest colour arrives and 0x020202 is never shown.
    advance(milliseconds(999));
    EXPECT_EQ(capture.frames->count(), 1u);
    advance(milliseconds(1));
    ASSERT_EQ(capture.frames->count(), 2u);
    EXPECT_EQ(capture.frames->frames().back().colour, 0x030303u);

    // After a quiet stretch a change is shown at once.
    advance(seconds(5));
    ASSERT_TRUE(paint(painter, 0x040404));
    settle();
    ASSERT_EQ(capture.frames->count(), 3u);
    const auto frames = capture.frames->frames();
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // The timestamps come from the virtual clock, so the gaps are exact.
        EXPECT_GE(frames[i].timestamp - frames[i - 1].timestamp, seconds(1));
    }
}

TEST_F(X11CaptureServiceTest, OnTheSystemClockTheServiceThreadPacesFramesItself) {
    // The program's own runtime: pacing waits are the service thread's, in real time.
    auto realTime = DispatchRuntime::makeThreaded(loop_);
    Error error;
    // Created without a delivery argument, so this service uses its default delivery.
    auto service =
        X11CaptureService::create(session_->displayName(), realTime, applications_, &error);
    ASSERT_TRUE(service) << error.description;
    Painter& painter = startPainter(0x0c0c0c);
    SCStreamConfiguration configuration;
    configuration.minimumFrameInterval = milliseconds(100);
    auto frames = std::make_shared<FrameRecorder>();
    // No delegate is given; only frames are checked here.
    auto stream = service->makeStream(SCContentFilter{painter.window()}, configuration, {});
    ASSERT_EQ(stream->addStreamOutput(frames, frameQueue_), std::nullopt);
    ASSERT_EQ(start(*stream), std::nullopt);
    ASSERT_TRUE(frames->waitForColour(0x0c0c0c));

    // Changes in quick succession: the last one still arrives (a paced frame fired) and no two
    // frames are closer than the interval.
    for (std::uint32_t colour = 0x0d0d0d; colour <= 0x121212; colour += 0x010101) {
        ASSERT_TRUE(paint(painter, colour));
    }
    // The last colour must still arrive, which needs a paced frame to fire after the bursts.
    ASSERT_TRUE(frames->waitForColour(0x121212));
    const auto seen = frames->frames();
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].timestamp - seen[i - 1].timestamp, milliseconds(100));
    }
    EXPECT_EQ(stop(*stream), std::nullopt);
}

TEST_F(X11CaptureServiceTest, DestroyedWindowStopsTheStreamOnceWithAnErrorAndNoFurtherFrame) {
    Painter& painter = startPainter(0x0a0b0c);
    Capture capture = makeCapture(painter);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(capture.frames->waitForColour(0x0a0b0c));

    // Ending the painter destroys the window; the stream must report one error and stop.
    painter.stop();
    ASSERT_TRUE(capture.delegate->waitForError());
    settle();
    const std::size_t frames = capture.frames->count();
    // Five virtual seconds after the end bring no pacing frame and no second error.
    advance(seconds(5));
    const auto errors = capture.delegate->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().domain, kSCStreamErrorDomain);
    EXPECT_EQ(errors.front().code, kCaptureErrorNoCaptureSource);
    EXPECT_EQ(capture.frames->count(), frames);
    EXPECT_FALSE(capture.stream->isRunning());
    // The stream ended by itself: a stop finds nothing running.
    const auto stopped = stop(*capture.stream);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->code, kSCStreamErrorAttemptToStopStreamState);
}

TEST_F(X11CaptureServiceTest, WithdrawnWindowStopsTheStreamButAMinimisedOneWaits) {
    Painter& minimised = startPainter(0x303030);
    Painter& withdrawn = startPainter(0x505050);
    Capture waiting = makeCapture(minimised);
    Capture ending = makeCapture(withdrawn);
    ASSERT_EQ(start(*waiting.stream), std::nullopt);
    ASSERT_EQ(start(*ending.stream), std::nullopt);

    // Minimising keeps the window alive but unmapped, while withdrawing takes it out of
    // management; only the second stream must end.
    ASSERT_EQ(
        session_->run({"xdotool", "windowminimize", std::to_string(minimised.window())}).exitCode,
        0);
    ASSERT_TRUE(send(withdrawn, "withdraw"));
    ASSERT_TRUE(ending.delegate->waitForError());
    settle();
    // Exactly one error, from the withdrawn window's stream.
    EXPECT_EQ(ending.delegate->errors().size(), 1u);

    // Hidden: no frames of what it draws meanwhile, and no error; shown again: frames resume.
    const std::size_t before = waiting.frames->count();
    ASSERT_TRUE(paint(minimised, 0x707070));
    settle();
    // The minimised window's paint produced no frame while it stayed hidden.
    EXPECT_EQ(waiting.frames->count(), before);
    ASSERT_EQ(session_->run({"xdotool", "windowmap", std::to_string(minimised.window())}).exitCode,
              0);
    // Mapped again, the colour drawn while hidden arrives.
    EXPECT_TRUE(waiting.frames->waitForColour(0x707070));
    EXPECT_TRUE(waiting.delegate->errors().empty());
    EXPECT_TRUE(waiting.stream->isRunning());
}

TEST_F(X11CaptureServiceTest, RemovedOutputGetsNoMoreFrames) {
    Painter& painter = startPainter(0x111111);
    Capture capture = makeCapture(painter);
    auto second = std::make_shared<FrameRecorder>();
    ASSERT_EQ(capture.stream->addStreamOutput(second, frameQueue_), std::nullopt);
    // Adding the same output twice fails with InvalidParameter and leaves the first registration
    // in place.
    const auto duplicate = capture.stream->addStreamOutput(second, frameQueue_);
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->code, kCaptureErrorInvalidParameter);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(paint(painter, 0x222222));
    settle();
    EXPECT_EQ(second->frames().back().colour, 0x222222u);

    // Removal takes effect at once: paints after it reach only the first output.
    ASSERT_EQ(capture.stream->removeStreamOutput(second), std::nullopt);
    const std::size_t removedAt = second->count();
    ASSERT_TRUE(paint(painter, 0x333333));
    settle();
    EXPECT_EQ(capture.frames->frames().back().colour, 0x333333u);
    EXPECT_EQ(second->count(), removedAt);
    // Removing an output that is no longer there fails.
    EXPECT_TRUE(capture.stream->removeStreamOutput(second));
}

TEST_F(X11CaptureServiceTest, StartsAndStopsCompleteExactlyOnce) {
    Painter& painter = startPainter(0x999999);
    Capture capture = makeCapture(painter);
    Completions first;
    Completions second;
    // Two starts back to back: the first succeeds and the second finds a start already made.
    capture.stream->startCapture(first.callback());
    capture.stream->startCapture(second.callback());
    EXPECT_EQ(first.wait(), std::nullopt);
    const auto again = second.wait();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, kCaptureErrorAttemptToStartStreamState);

    Completions stopFirst;
    Completions stopSecond;
    // Likewise two stops: the first stops and the second finds nothing running.
    capture.stream->stopCapture(stopFirst.callback());
    capture.stream->stopCapture(stopSecond.callback());
    EXPECT_EQ(stopFirst.wait(), std::nullopt);
    const auto notRunning = stopSecond.wait();
    ASSERT_TRUE(notRunning);
    EXPECT_EQ(notRunning->code, kSCStreamErrorAttemptToStopStreamState);

    // A stopped stream starts again.
    EXPECT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(paint(painter, 0x121212));
    EXPECT_TRUE(capture.frames->waitForColour(0x121212));

    // A window that does not exist fails the start.
    auto missing = service_->makeStream(SCContentFilter{0x7fffff}, {}, {});
    const auto failed = start(*missing);
    ASSERT_TRUE(failed);
    // The start fails with NoCaptureSource instead of waiting for the window.
    EXPECT_EQ(failed->code, kCaptureErrorNoCaptureSource);

    // Ending the service ends the running stream once; later calls still complete once.
    service_.reset();
    // The running stream got one stop error when the service ended.
    EXPECT_EQ(capture.delegate->errors().size(), 1u);
    Completions late;
    capture.stream->startCapture(late.callback());
    // A start after the service is gone still completes, with an error.
    EXPECT_TRUE(late.wait());
    // Five callbacks, five completions in all: none of them ran twice.
    EXPECT_EQ(
        first.count() + second.count() + stopFirst.count() + stopSecond.count() + late.count(), 5u);
}

// Hands out the real service's streams and keeps them, so a stream that nobody stopped is still
// running here instead of being ended by its destruction.
class StreamKeepingService final : public test_support::ForwardingCaptureService {
  public:
    using ForwardingCaptureService::ForwardingCaptureService;

    // Every stream the real service makes is kept here as well, so a stream its owner let go stays
    // reachable to the test.
    std::shared_ptr<SCStream> makeStream(const SCContentFilter& filter,
                                         const SCStreamConfiguration& configuration,
                                         std::weak_ptr<SCStreamDelegate> delegate) override {
        auto stream =
            ForwardingCaptureService::makeStream(filter, configuration, std::move(delegate));
        std::lock_guard lock(mutex_);
        // A null entry would mean the service made a stream that is not an X11CaptureStream.
        streams_.push_back(std::dynamic_pointer_cast<X11CaptureStream>(stream));
        return stream;
    }

    std::vector<std::shared_ptr<X11CaptureStream>> streams() const {
        std::lock_guard lock(mutex_);
        return streams_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<X11CaptureStream>> streams_;
};

// The capture session on the real service, let go of by its owner right after it asked for the
// stop (as the stream controller does): the X11 capture ends through that stop and the session's
// output is removed, with nothing to report.
TEST_F(X11CaptureServiceTest, ASessionLetGoRightAfterItsStopStillEndsTheCaptureAndItsOutput) {
    Painter& painter = startPainter(0x336699);
    // Wraps service_, so streams are made by the real service but kept by the wrapper.
    auto keeping = std::make_shared<StreamKeepingService>(service_);
    sim::SimErrorReportingClient client;
    sim::SimUncaughtExceptionHooks hooks;
    auto reporter = std::make_shared<ErrorReporter>(client, hooks, "");
    reporter->start();
    // The session is given the window, the virtual runtime, the keeping service and the reporter.
    auto handler = StreamSessionHandler::create(
        SCWindow{painter.window(), Rect{0, 0, 240, 160}, "painter", std::nullopt, true},
        {runtime_, keeping, reporter, {}});
    std::atomic<int> frames{0};
    handler->setOnFrameReceived([&frames](const VideoFrameRef&) { ++frames; });
    // The session's queues run on the test's virtual runtime, the capture on the service thread.
    auto settled = [&](const std::function<bool()>& done) {
        // Each time it is evaluated the predicate drains the service thread and then the virtual
        // runtime before checking `done`.
        return session_->waitUntil(
            [&] {
                service_->waitUntilIdle();
                runtime_->runUntilIdle();
                return done();
            },
            kGuard);
    };

    // Captures at 240x160 and scale 1.0, the window's size as given in SCWindow.
    handler->startCapture(240, 160, 1.0);
    ASSERT_TRUE(settled([&] { return frames.load() > 0; }));
    ASSERT_EQ(keeping->streams().size(), 1u);
    const auto stream = keeping->streams().front();
    ASSERT_TRUE(stream->isRunning());
    // One output, the session's own.
    ASSERT_EQ(stream->outputCount(), 1);

    handler->stopCapture();
    // A weak reference tells when the session is truly gone after its last owner lets go.
    const std::weak_ptr<StreamSessionHandler> letGo = handler;
    handler.reset();
    ASSERT_TRUE(settled([&] { return letGo.expired(); }));

    // The kept stream shows the capture stopped and the session's output removed.
    EXPECT_FALSE(stream->isRunning());
    EXPECT_EQ(stream->outputCount(), 0);
    // Nothing went to the simulated error reporter.
    EXPECT_TRUE(client.reports().empty());
}

// A session's stop runs on its own, so it may end beside a new session of the same window (the
// overlay stopping and starting again, a stale session replaced). Its end must leave the new
// session seeing the window's changes and its end.
TEST_F(X11CaptureServiceTest, AStreamEndingBesideANewOneOfTheSameWindowLeavesItCapturing) {
    Painter& painter = startPainter(0x404040);
    Capture ending = makeCapture(painter);
    ASSERT_EQ(start(*ending.stream), std::nullopt);
    // A second stream of the same window, started while the first runs.
    Capture fresh = makeCapture(painter);
    ASSERT_EQ(start(*fresh.stream), std::nullopt);
    // The older stream is stopped, its output removed and the stream dropped while the newer one
    // keeps running.
    ASSERT_EQ(stop(*ending.stream), std::nullopt);
    ASSERT_EQ(ending.stream->removeStreamOutput(ending.frames), std::nullopt);
    ending.stream.reset();
    settle();

    ASSERT_TRUE(paint(painter, 0x505050));
    EXPECT_TRUE(fresh.frames->waitForColour(0x505050));
    // Ending the painter must reach the newer stream as a stop error.
    session_->terminate(painter.pid());
    ASSERT_TRUE(fresh.delegate->waitForError());
    EXPECT_EQ(fresh.delegate->errors().front().code, kCaptureErrorNoCaptureSource);
    // The stream that was already ended reports nothing.
    EXPECT_TRUE(ending.delegate->errors().empty());
}

TEST_F(X11CaptureServiceTest, AtMostThreeBuffersExistAndTheyAreReused) {
    Painter& painter = startPainter(0x000001);
    Capture capture = makeCapture(painter);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    // 28 paints, colours 2 to 29, each settled, so with the first frame at least 29 frames arrive.
    for (std::uint32_t colour = 2; colour < 30; ++colour) {
        ASSERT_TRUE(paint(painter, colour));
        settle();
    }
    EXPECT_GE(capture.frames->count(), 29u);
    // All those frames came through no more than three buffers.
    EXPECT_LE(capture.stream->createdFrameBufferCount(), 3);

    // A consumer that holds every frame gets three, then none until it lets one go.
    capture.frames->keepFrames(true);
    // Six paints while every frame is held: delivery stops once every buffer is held.
    for (std::uint32_t colour = 100; colour < 106; ++colour) {
        ASSERT_TRUE(paint(painter, colour));
        settle();
    }
    EXPECT_LE(capture.stream->peakFrameBufferCount(), 3);
    // The count reached while every buffer was held.
    const std::size_t starved = capture.frames->count();
    capture.frames->keepFrames(false);
    capture.frames->releaseFrames();
    settle();
    // Letting the frames go brings exactly one more frame, of the newest colour 105, not one per
    // missed paint.
    ASSERT_EQ(capture.frames->count(), starved + 1);
    EXPECT_EQ(capture.frames->frames().back().colour, 105u);
    EXPECT_LE(capture.stream->peakFrameBufferCount(), 3);
}

// Frames that stay on the server: the window's own picture at its own size, read only on demand.
class X11SurfaceCaptureTest : public X11CaptureServiceTest {
  protected:
    // Set in the constructor because SetUp, which creates the service, reads frameDelivery_.
    X11SurfaceCaptureTest() { frameDelivery_ = FrameDelivery::serverSurfaces; }

    // The frame's pixmap read afresh, as a compositor drawing it now would see it.
    static std::uint32_t colourNow(const SurfaceFrame& frame) {
        // A fresh SurfaceFrame on the same pixmap, area and timestamp, read now, shows what the
        // pixmap holds at this moment.
        return centreColour(SurfaceFrame(frame.pixmap(), frame.area(), frame.timestamp()));
    }
};

TEST_F(X11SurfaceCaptureTest, FramesAreTheWindowsPictureOnTheServerAndOutliveResizeAndDeath) {
    Painter& painter = startPainter(0x336699, "240x160");
    const auto [width, height] = frameSize(painter.window());
    SCStreamConfiguration configuration;
    configuration.width = width / 2;  // the server scales when it draws: frames keep their size
    configuration.height = height / 2;
    Capture capture = makeCapture(painter, configuration);
    capture.frames->keepFrames(true);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(capture.frames->waitForColour(0x336699));
    ASSERT_TRUE(paint(painter, 0x00cc00));
    ASSERT_TRUE(capture.frames->waitForColour(0x00cc00));
    settle();
    // The configured half size is ignored for the frame itself, which keeps the window's size.
    EXPECT_EQ(capture.frames->frames().back().width, width);
    EXPECT_EQ(capture.frames->frames().back().height, height);
    // No client-side buffers: the pictures stay on the server.
    EXPECT_EQ(capture.stream->createdFrameBufferCount(), 0);

    // Keep a frame from before the resize: its pixmap stays readable at the old size.
    capture.frames->keepFrames(false);
    // The last frame from before the resize, held past the release below.
    auto kept = std::dynamic_pointer_cast<const SurfaceFrame>(capture.frames->lastKept());
    ASSERT_TRUE(kept);
    capture.frames->releaseFrames();
    // The kept pixmap still holds the colour it was taken with.
    EXPECT_EQ(colourNow(*kept), 0x00cc00u);

    ASSERT_EQ(
        session_->run({"xdotool", "windowsize", std::to_string(painter.window()), "360", "240"})
            .exitCode,
        0);
    ASSERT_TRUE(
        session_->waitUntil([&] { return frameSize(painter.window()).first != width; }, kGuard));
    ASSERT_TRUE(paint(painter, 0xaa0000));
    ASSERT_TRUE(capture.frames->waitForColour(0xaa0000));
    // New frames have the resized window's width.
    EXPECT_EQ(capture.frames->frames().back().width, frameSize(painter.window()).first);
    EXPECT_EQ(kept->width(), width);
    // The old frame keeps its width and colour after the resize.
    EXPECT_EQ(colourNow(*kept), 0x00cc00u) << "the old picture was renamed away under its frame";

    // The window goes: the stream ends once, and what a consumer still holds stays valid.
    painter.stop();
    ASSERT_TRUE(capture.delegate->waitForError());
    settle();
    EXPECT_EQ(capture.delegate->errors().size(), 1u);
    // Still readable after the window went.
    EXPECT_EQ(colourNow(*kept), 0x00cc00u);
    service_.reset();
    // Still readable after the service went too.
    EXPECT_EQ(colourNow(*kept), 0x00cc00u);
}

TEST_F(X11SurfaceCaptureTest, AShrunkCopyHoldsTheSmallPictureAndNothingOfTheWindow) {
    Painter& painter = startPainter(0x336699, "240x160");
    Capture capture = makeCapture(painter);
    capture.frames->keepFrames(true);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(capture.frames->waitForColour(0x336699));
    settle();
    const auto frame = std::dynamic_pointer_cast<const SurfaceFrame>(capture.frames->lastKept());
    ASSERT_TRUE(frame);

    // The copy's longer side is 60 and its aspect ratio stays within 0.05 of the frame's.
    const auto small = frame->shrunkCopy(60, 60);
    ASSERT_TRUE(small);
    EXPECT_FALSE(std::dynamic_pointer_cast<const SurfaceFrame>(small)) << "no pixmap kept";
    EXPECT_EQ(std::max(small->width(), small->height()), 60u);
    EXPECT_NEAR(static_cast<double>(small->width()) / small->height(),
                static_cast<double>(frame->width()) / frame->height(), 0.05);
    EXPECT_EQ(centreColour(*small), 0x336699u);

    // The copy stays when the window changes and goes.
    ASSERT_TRUE(paint(painter, 0x00cc00));
    ASSERT_TRUE(capture.frames->waitForColour(0x00cc00));
    painter.stop();
    ASSERT_TRUE(capture.delegate->waitForError());
    service_.reset();
    // The copy keeps its colour after the window changed and went and the service ended.
    EXPECT_EQ(centreColour(*small), 0x336699u);
}

TEST_F(X11SurfaceCaptureTest, EachFrameSaysWhatChangedSinceTheOneBefore) {
    Painter& painter = startPainter(0x336699, "240x160");
    Capture capture = makeCapture(painter);
    capture.frames->keepFrames(true);
    ASSERT_EQ(start(*capture.stream), std::nullopt);
    ASSERT_TRUE(capture.frames->waitForColour(0x336699));
    settle();
    // The first frame ever delivered, which has no previous frame to compare with.
    const auto initial = std::dynamic_pointer_cast<const SurfaceFrame>(capture.frames->firstKept());
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->changes().since, 0u) << "the first frame of a capture follows none";
    const auto first = std::dynamic_pointer_cast<const SurfaceFrame>(capture.frames->lastKept());

    // Another client draws a small rectangle into the source window.
    Connection& connection = session_->connection();
    const xcb_window_t frameWindow = frameOf(painter.window());
    // The client's origin in the frame's coordinates, since the frame pixmap covers the whole
    // frame.
    Reply<xcb_translate_coordinates_reply_t> offset(xcb_translate_coordinates_reply(
        connection.get(),
        xcb_translate_coordinates(connection.get(), painter.window(), frameWindow, 0, 0), nullptr));
    ASSERT_TRUE(offset);
    const std::size_t before = capture.frames->count();
    // The test's own connection draws straight into the client window, bypassing the painter.
    const xcb_gcontext_t gc = xcb_generate_id(connection.get());
    const std::uint32_t red = 0xff0000;
    xcb_create_gc(connection.get(), gc, painter.window(), XCB_GC_FOREGROUND, &red);
    const xcb_rectangle_t drawn{30, 40, 20, 10};
    xcb_poly_fill_rectangle(connection.get(), painter.window(), gc, 1, &drawn);
    xcb_free_gc(connection.get(), gc);
    connection.flush();
    // Each evaluation settles the service, until a frame newer than `before` arrives.
    ASSERT_TRUE(session_->waitUntil(
        [&] {
            settle();
            return capture.frames->count() > before;
        },
        kGuard));

    const auto next = std::dynamic_pointer_cast<const SurfaceFrame>(capture.frames->lastKept());
    ASSERT_TRUE(next);
    ASSERT_NE(next->id(), 0u);
    EXPECT_NE(next->id(), first->id());
    // The new frame names the previous one as what its changes are relative to.
    EXPECT_EQ(next->changes().since, first->id());
    ASSERT_TRUE(next->changes().known);
    // The areas hold the rectangle, in the pixmap's pixels, and not much more.
    const PixelArea expected{offset->dst_x + drawn.x, offset->dst_y + drawn.y, drawn.width,
                             drawn.height};
    std::int64_t covered = 0;
    bool holds = false;
    for (const PixelArea& area : next->changes().areas) {
        covered += static_cast<std::int64_t>(area.width) * area.height;
        holds = holds || (area.x <= expected.x && area.y <= expected.y &&
                          area.x + area.width >= expected.x + expected.width &&
                          area.y + area.height >= expected.y + expected.height);
    }
    EXPECT_TRUE(holds);
    // The changed areas total less than four times the 20x10 rectangle, 800 pixels.
    EXPECT_LT(covered, 4 * expected.width * expected.height);
}

TEST_F(X11CaptureServiceTest, ShareableContentListsDisplaysAndTheClientWindows) {
    Painter& painter = startPainter(0x0f0f0f, "200x120", "300,200");
    std::promise<ShareableContentResult> answer;
    service_->getShareableContent(true, true,
                                  [&](ShareableContentResult result) { answer.set_value(result); });
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(kGuard), std::future_status::ready);
    const auto result = future.get();
    ASSERT_TRUE(std::holds_alternative<SCShareableContent>(result));
    const auto& content = std::get<SCShareableContent>(result);
    ASSERT_FALSE(content.displays.empty());
    // The display matches the session's default 1920x1080 screen.
    EXPECT_EQ(content.displays.front().frame, Rect(0, 0, 1920, 1080));
    const auto window =
        std::find_if(content.windows.begin(), content.windows.end(),
                     [&](const SCWindow& w) { return w.windowID == painter.window(); });
    ASSERT_NE(window, content.windows.end());
    EXPECT_EQ(window->title, "painter");
    EXPECT_TRUE(window->isOnScreen);
    ASSERT_TRUE(window->owningApplication);
    // The owning application is found by the painter's pid.
    EXPECT_EQ(window->owningApplication->processID, painter.pid());
    EXPECT_EQ(window->owningApplication->applicationName, "TovaloPaintClient");
    const auto [width, height] = frameSize(painter.window());
    EXPECT_EQ(window->frame.size, (Size{static_cast<double>(width), static_cast<double>(height)}));
    // The painter was mapped last, so it is first in front-to-back order.
    EXPECT_EQ(content.windows.front().windowID, painter.window()) << "front to back";
    EXPECT_TRUE(service_->preflightScreenCaptureAccess());
}

TEST_F(X11CaptureServiceTest, AClientSideDecoratedWindowIsCapturedWithoutItsShadow) {
    // The same checks run once with client pixels here and once with server surfaces below.
    expectFramesWithoutTheShadow();
}

TEST_F(X11SurfaceCaptureTest, AClientSideDecoratedWindowIsCapturedWithoutItsShadow) {
    expectFramesWithoutTheShadow();
}

TEST_F(X11CaptureServiceTest, AThumbnailStreamShrinksTheWindowsPicture) {
    // The same body runs for both deliveries; thumbnails are pixels in this process either way.
    expectThumbnailsOfTheWindow();
}

TEST_F(X11SurfaceCaptureTest, AThumbnailStreamHandsOverPixelsShrunkOnTheServer) {
    expectThumbnailsOfTheWindow();
}

}  // namespace
}  // namespace tovalo::x11
