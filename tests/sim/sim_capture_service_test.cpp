/*
 * Drives the simulated screen-capture service through a manually dispatched runtime, so nothing
 * completes until a test calls runUntilIdle or advanceBy. It checks shareable-content queries and
 * their failures, and that stream start and stop each complete once with the error codes shown. It
 * also covers failures injected for the next call, start and stop delays on virtual time, frame
 * delivery and pacing, output removal, and streams ended by a closed window, a quit app or a
 * scripted error. Records that outlive their streams and screen-recording permission are checked
 * last. The fixture opens one window, makes an idle stream on it with a shared RecordingDelegate
 * and RecordingOutput, and recordAs turns completions into comparable log strings.
 */
#include "platform/sim/sim_capture_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_stream.h"
#include "platform/sim/sim_video_frame.h"

namespace tovalo::sim {
namespace {

// Stores every frame it gets and then runs onFrame if one is set, so a test can act from inside
// frame handling.
class RecordingOutput final : public SCStreamOutput {
  public:
    void didOutputFrame(SCStream& /*stream*/, const VideoFrameRef& frame) override {
        frames.push_back(frame);
        if (onFrame) {
            onFrame();
        }
    }

    std::vector<std::uint64_t> sequenceNumbers() const {
        std::vector<std::uint64_t> result;
        for (const auto& frame : frames) {
            // The reference cast throws std::bad_cast for any frame that is not a SimVideoFrame,
            // so this helper assumes every frame came from the simulator.
            result.push_back(dynamic_cast<const SimVideoFrame&>(*frame).sequenceNumber());
        }
        return result;
    }

    std::vector<VideoFrameRef> frames;
    std::function<void()> onFrame;
};

// One delegate is shared by all streams of the fixture, so errors from every stream collect here
// in arrival order.
class RecordingDelegate final : public SCStreamDelegate {
  public:
    explicit RecordingDelegate(std::shared_ptr<DispatchQueue> serviceQueue)
        : serviceQueue_(std::move(serviceQueue)) {}

    void didStopWithError(SCStream& /*stream*/, const Error& error) override {
        errors.push_back(error);
        // Records, for each error, whether it arrived on the service queue handed in at
        // construction.
        onServiceQueue.push_back(serviceQueue_->isCurrent());
    }

    std::vector<Error> errors;
    std::vector<bool> onServiceQueue;

  private:
    std::shared_ptr<DispatchQueue> serviceQueue_;
};

class CaptureFixture : public ::testing::Test {
  protected:
    // The window is at (100, 100), 800 × 600. The stream made on it has no minimum frame interval
    // and is not started.
    void SetUp() override {
        editor = desktop->launchApp("org.example.Editor", "Editor");
        notes = desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
        stream = makeStream(Duration::zero());
    }

    // Every stream asks for 160 × 120 frames and reports to the shared delegate.
    std::shared_ptr<SimStream> makeStream(Duration minimumFrameInterval) {
        SCStreamConfiguration configuration;
        configuration.width = 160;
        configuration.height = 120;
        configuration.minimumFrameInterval = minimumFrameInterval;
        return std::dynamic_pointer_cast<SimStream>(
            capture().makeStream(SCContentFilter{notes}, configuration, delegate));
    }

    SimCaptureService& capture() { return desktop->captureService(); }

    // Starts `stream` with `output` attached and waits for the start.
    void startWithOutput() {
        // Adding the output must succeed, which means no error comes back.
        ASSERT_FALSE(stream->addStreamOutput(output, outputQueue).has_value());
        // Starts as an engaged Error, so only a completion reporting success can empty it. If the
        // completion never ran, the assertion below fails.
        std::optional<Error> result = Error{};
        stream->startCapture([&](const std::optional<Error>& error) { result = error; });
        // The completion is queued and runs only when the runtime drains.
        runtime->runUntilIdle();
        ASSERT_FALSE(result.has_value());
    }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<SimDesktop> desktop = SimDesktop::make(runtime);
    std::shared_ptr<SimRunningApplication> editor;
    WindowID notes = 0;
    std::shared_ptr<RecordingDelegate> delegate =
        std::make_shared<RecordingDelegate>(desktop->captureService().queue());
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    // A serial queue of its own. Frames are dispatched onto it, so frames still queued can be
    // dropped when the output is removed.
    std::shared_ptr<DispatchQueue> outputQueue = runtime->makeSerialQueue("capture");
    std::shared_ptr<SimStream> stream;
};

TEST_F(CaptureFixture, ShareableContentAnswersLaterOnTheServiceQueue) {
    auto viewer = desktop->launchApp("org.example.Viewer", "Viewer");
    // Opened without a title, then minimised, so it is off screen.
    WindowID hidden = desktop->openWindow(viewer, std::nullopt, Rect{0, 0, 300, 200});
    desktop->minimize(hidden);

    std::vector<ShareableContentResult> answers;
    bool onServiceQueue = false;
    // With the second flag true only the on-screen window comes back. The later call with it false
    // also lists the minimised one.
    capture().getShareableContent(true, true, [&](ShareableContentResult result) {
        onServiceQueue = capture().queue()->isCurrent();
        answers.push_back(std::move(result));
    });
    // The answer is never given inside the call. It waits for the runtime.
    EXPECT_TRUE(answers.empty());
    runtime->runUntilIdle();

    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(onServiceQueue);
    const auto& content = std::get<SCShareableContent>(answers[0]);
    ASSERT_EQ(content.displays.size(), 1u);
    EXPECT_EQ(content.displays[0],
              (SCDisplay{desktop->primaryDisplayID(), Rect{0, 0, 1440, 900}, 1440, 900}));
    ASSERT_EQ(content.windows.size(), 1u);
    EXPECT_EQ(
        content.windows[0],
        (SCWindow{notes, Rect{100, 100, 800, 600}, "Notes",
                  SCRunningApplication{"org.example.Editor", "Editor", editor->processIdentifier()},
                  true}));

    capture().getShareableContent(
        true, false, [&](ShareableContentResult result) { answers.push_back(std::move(result)); });
    runtime->runUntilIdle();
    const auto& all = std::get<SCShareableContent>(answers[1]);
    ASSERT_EQ(all.windows.size(), 2u);
    // Front to back: the minimised window was opened last.
    EXPECT_EQ(all.windows[0].windowID, hidden);
    EXPECT_FALSE(all.windows[0].isOnScreen);
    // The window was opened without a title, so none is reported.
    EXPECT_FALSE(all.windows[0].title.has_value());
}

TEST_F(CaptureFixture, ShareableContentFailsWhenDeclinedOrInjected) {
    std::vector<ShareableContentResult> answers;
    auto ask = [&] {
        capture().getShareableContent(true, true, [&](ShareableContentResult result) {
            answers.push_back(std::move(result));
        });
        runtime->runUntilIdle();
    };
    // Refusing screen recording makes the query fail as user-declined. The injected failure
    // applies to one query only, so the third query succeeds again.
    desktop->setScreenRecordingAllowed(false);
    ask();
    desktop->setScreenRecordingAllowed(true);
    capture().failNextShareableContent(Error{"Other", 7, "injected"});
    ask();
    ask();

    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(std::get<Error>(answers[0]).code, kSCStreamErrorUserDeclined);
    EXPECT_EQ(std::get<Error>(answers[0]).domain, kSCStreamErrorDomain);
    EXPECT_EQ(std::get<Error>(answers[1]), (Error{"Other", 7, "injected"}));
    EXPECT_TRUE(std::holds_alternative<SCShareableContent>(answers[2]));
}

// One step of a start/stop script: what the test does before the service runs.
struct StartStopCase {
    const char* label;
    std::function<void(SimCaptureService&, SimStream&, std::vector<std::string>&)> script;
    std::vector<std::string> expected;
    int runningAfter;
};

// Writes "label:code" or "label:ok" to the log and adds a marker when the completion runs off the
// service queue. Expected logs therefore also catch a completion on the wrong queue. The log is
// captured by reference and must outlive every completion.
CaptureCompletion recordAs(std::vector<std::string>& log, std::string label,
                           std::shared_ptr<DispatchQueue> serviceQueue) {
    return [&log, label = std::move(label), serviceQueue](const std::optional<Error>& error) {
        std::string entry = label + ":" + (error ? std::to_string(error->code) : "ok");
        if (!serviceQueue->isCurrent()) {
            entry += " (off the service queue)";
        }
        log.push_back(entry);
    };
}

// Each case gets a new window and stream. The script only queues calls, runUntilIdle runs them,
// and then the log and the window's running count are compared.
TEST_F(CaptureFixture, StartAndStopEachCompleteExactlyOnce) {
    auto q = desktop->captureService().queue();
    const std::vector<StartStopCase> cases = {
        {"start, then stop",
         [q](SimCaptureService&, SimStream& s, std::vector<std::string>& log) {
             // A stop queued right behind the start makes the start complete with -3808 and the
             // stop succeed, leaving nothing running.
             s.startCapture(recordAs(log, "start", q));
             s.stopCapture(recordAs(log, "stop", q));
         },
         {"start:-3808", "stop:ok"},
         0},
        {"stop a stream never started",
         [q](SimCaptureService&, SimStream& s, std::vector<std::string>& log) {
             // Stopping a stream that never started gets -3808, the same code as the cancelled
             // start above.
             s.stopCapture(recordAs(log, "stop", q));
         },
         {"stop:-3808"},
         0},
        {"start twice",
         [q](SimCaptureService&, SimStream& s, std::vector<std::string>& log) {
             s.startCapture(recordAs(log, "start", q));
             // A second start while the first is in flight gets -3807. The first still succeeds,
             // so one stream runs.
             s.startCapture(recordAs(log, "again", q));
         },
         {"start:ok", "again:-3807"},
         1},
        {"injected start failure",
         [q](SimCaptureService& c, SimStream& s, std::vector<std::string>& log) {
             // The injected error is returned by the next start only.
             c.failNextStart(Error{kSCStreamErrorDomain, kSCStreamErrorUserDeclined, "no"});
             s.startCapture(recordAs(log, "start", q));
         },
         {"start:-3801"},
         0},
        {"a stop failure waits for a stream that runs",
         [q](SimCaptureService& c, SimStream& s, std::vector<std::string>& log) {
             c.failNextStop(Error{kSCStreamErrorDomain, -3811, "internal"});
             // The pending stop failure stays armed because only a running stream consumes it. So
             // the start still succeeds and one stream runs.
             s.stopCapture(recordAs(log, "idle stop", q));  // not running: the failure waits
             s.startCapture(recordAs(log, "start", q));
         },
         {"idle stop:-3808", "start:ok"},
         1},
        {"start of a closed window",
         [q](SimCaptureService&, SimStream& s, std::vector<std::string>& log) {
             s.startCapture(recordAs(log, "start", q));
         },
         {"start:-3815"},
         0},
    };
    for (const auto& c : cases) {
        auto editorWindow = desktop->openWindow(editor, "Case", Rect{0, 0, 200, 200});
        auto caseStream = std::dynamic_pointer_cast<SimStream>(
            capture().makeStream(SCContentFilter{editorWindow}, {}, delegate));
        // The window is closed before the script runs, so the start has no source and gets -3815.
        if (std::string(c.label) == "start of a closed window") {
            desktop->closeWindow(editorWindow);
        }
        std::vector<std::string> log;
        c.script(capture(), *caseStream, log);
        runtime->runUntilIdle();
        EXPECT_EQ(log, c.expected) << c.label;
        // Counts only the running streams of this case's own window.
        EXPECT_EQ(capture().runningStreamCount(editorWindow), c.runningAfter) << c.label;
    }
}

TEST_F(CaptureFixture, AFailedStopKeepsTheStreamRunningUntilAStopSucceeds) {
    startWithOutput();
    auto q = capture().queue();
    std::vector<std::string> log;
    // The injected failure hits the first stop, which leaves the stream running.
    capture().failNextStop(Error{kSCStreamErrorDomain, -3811, "internal"});
    stream->stopCapture(recordAs(log, "stop", q));
    runtime->runUntilIdle();
    EXPECT_EQ(capture().runningStreamCount(notes), 1);
    stream->stopCapture(recordAs(log, "stop again", q));
    // The second stop succeeds. The third, queued right behind it, then finds the stream stopped
    // and gets -3808.
    stream->stopCapture(recordAs(log, "third stop", q));
    runtime->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"stop:-3811", "stop again:ok", "third stop:-3808"}));
    // With no window given, the count covers every window, and it ends at zero.
    EXPECT_EQ(capture().activeStreamCount(), 0);
}

TEST_F(CaptureFixture, StartAndStopTakeTheirDelaysOnVirtualTime) {
    // With a 200 ms start delay, at 199 ms nothing has completed yet. The stream already counts as
    // active but not running, and at 200 ms the start completes.
    capture().setStartDelay(milliseconds(200));
    capture().setStopDelay(milliseconds(50));
    auto q = capture().queue();
    std::vector<std::string> log;

    stream->startCapture(recordAs(log, "start", q));
    runtime->advanceBy(milliseconds(199));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(capture().activeStreamCount(notes), 1);
    EXPECT_EQ(capture().runningStreamCount(notes), 0);
    runtime->advanceBy(milliseconds(1));
    EXPECT_EQ(log, std::vector<std::string>{"start:ok"});

    // The 50 ms stop delay behaves the same way: at 49 ms only the start entry is logged.
    stream->stopCapture(recordAs(log, "stop", q));
    runtime->advanceBy(milliseconds(49));
    EXPECT_EQ(log.size(), 1u);
    runtime->advanceBy(milliseconds(1));
    EXPECT_EQ(log, (std::vector<std::string>{"start:ok", "stop:ok"}));
}

TEST_F(CaptureFixture, FramesCarryTheConfiguredSizeInOrder) {
    startWithOutput();
    // Two frames taken 10 ms apart get sequence numbers 1 and 2 and timestamps 10 ms apart.
    capture().deliverFrame(notes);
    runtime->advanceBy(milliseconds(10));
    capture().deliverFrame(notes);
    capture().deliverFrame(notes + 1000);  // another window: nothing
    runtime->runUntilIdle();

    ASSERT_EQ(output->sequenceNumbers(), (std::vector<std::uint64_t>{1, 2}));
    const auto& second = *output->frames[1];
    EXPECT_EQ(second.width(), 160u);
    EXPECT_EQ(second.height(), 120u);
    // Four bytes per pixel: 160 × 4 = 640 bytes a row.
    EXPECT_EQ(second.bytesPerRow(), 160u * 4);
    EXPECT_EQ(second.timestamp() - output->frames[0]->timestamp(), milliseconds(10));
    // The simulator fills each frame with a colour derived from the window and sequence number.
    // Byte 0 holds its low eight bits and byte 2 holds bits 16–23.
    const std::uint32_t colour = SimVideoFrame::fillColour(notes, 2);
    EXPECT_EQ(second.data()[0], colour & 0xFF);
    EXPECT_EQ(second.data()[2], (colour >> 16) & 0xFF);
}

TEST_F(CaptureFixture, NoFrameReachesAnOutputAfterItsRemovalReturned) {
    startWithOutput();
    capture().deliverFrame(notes);
    // The frame is queued on the output's queue; removing the output drops it.
    EXPECT_FALSE(stream->removeStreamOutput(output).has_value());
    runtime->runUntilIdle();
    EXPECT_TRUE(output->frames.empty());
    // The output is no longer attached, so removing it again returns an error.
    EXPECT_TRUE(stream->removeStreamOutput(output).has_value());

    // An output may remove itself while it handles a frame; the next frame is dropped.
    ASSERT_FALSE(stream->addStreamOutput(output, outputQueue).has_value());
    // The first handled frame removes its own output. The second frame, already queued, is then
    // dropped, leaving one frame.
    output->onFrame = [&] { EXPECT_FALSE(stream->removeStreamOutput(output).has_value()); };
    capture().deliverFrame(notes);
    capture().deliverFrame(notes);
    runtime->runUntilIdle();
    EXPECT_EQ(output->frames.size(), 1u);
}

TEST_F(CaptureFixture, AddingTheSameOutputTwiceFails) {
    ASSERT_FALSE(stream->addStreamOutput(output, outputQueue).has_value());
    // A second add of the same output fails in the stream error domain and leaves the count at 1.
    auto error = stream->addStreamOutput(output, outputQueue);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, kSCStreamErrorDomain);
    EXPECT_EQ(stream->outputCount(), 1);
}

TEST_F(CaptureFixture, FramesArePacedByTheMinimumFrameInterval) {
    // Replaces the fixture's stream with one limited to a frame every 100 ms.
    stream = makeStream(milliseconds(100));
    startWithOutput();
    const TimePoint started = runtime->now();
    // The window changes every 1/60 s. The first frame comes at the first change (about 16.7 ms),
    // then one every 100 ms up to about 916.7 ms. The next would fall at about 1016.7 ms, past one
    // second, so there are 10 frames.
    capture().setFrameRate(60);
    runtime->advanceBy(seconds(1));

    // The window changes 60 times a second; the stream takes one frame per 100 ms, the first
    // at the first change.
    ASSERT_EQ(output->frames.size(), 10u);
    EXPECT_EQ(output->frames[0]->timestamp() - started, seconds(1.0 / 60));
    for (std::size_t i = 1; i < output->frames.size(); ++i) {
        EXPECT_EQ(output->frames[i]->timestamp() - output->frames[i - 1]->timestamp(),
                  milliseconds(100));
    }

    // Frame rate 0 stops automatic changes. After a further second the interval has long passed,
    // so the first request yields a frame at once.
    capture().setFrameRate(0);
    runtime->advanceBy(seconds(1));
    const auto count = output->frames.size();
    capture().deliverFrame(notes);
    capture().deliverFrame(notes);
    capture().deliverFrame(notes);
    runtime->runUntilIdle();
    // The other two requests fall inside the interval and merge into one frame, delivered 100 ms
    // after the previous one.
    EXPECT_EQ(output->frames.size(), count + 1);
    runtime->advanceBy(milliseconds(100));
    // Asked for sooner than the interval allows: the three requests made one more frame.
    EXPECT_EQ(output->frames.size(), count + 2);
    EXPECT_EQ(output->frames.back()->timestamp() - output->frames[count]->timestamp(),
              milliseconds(100));
}

TEST_F(CaptureFixture, ClosingTheWindowStopsItsStreamsThroughTheDelegate) {
    startWithOutput();
    EXPECT_EQ(capture().runningStreamCount(notes), 1);

    // Closing the window ends its running stream. The frame requested afterwards finds no source
    // and nothing reaches the output.
    desktop->closeWindow(notes);
    capture().deliverFrame(notes);
    runtime->runUntilIdle();

    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].domain, kSCStreamErrorDomain);
    EXPECT_EQ(delegate->errors[0].code, kSCStreamErrorNoCaptureSource);
    // The delegate hears the ending on the service queue.
    EXPECT_EQ(delegate->onServiceQueue, std::vector<bool>{true});
    EXPECT_EQ(capture().runningStreamCount(notes), 0);
    EXPECT_TRUE(output->frames.empty());

    std::vector<std::string> log;
    stream->stopCapture(recordAs(log, "stop", capture().queue()));
    runtime->runUntilIdle();
    // The stream has already ended, so a later stop gets -3808 and the delegate is not called
    // again.
    EXPECT_EQ(log, std::vector<std::string>{"stop:-3808"});
    EXPECT_EQ(delegate->errors.size(), 1u);
}

TEST_F(CaptureFixture, QuittingTheOwnerAndScriptedErrorsStopStreamsToo) {
    startWithOutput();
    // A scripted error stops the stream, and the delegate receives exactly that code.
    capture().stopStreamWithError(notes, Error{kSCStreamErrorDomain, -3817, "user stopped"});
    runtime->runUntilIdle();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, -3817);

    std::optional<Error> restarted = Error{};
    // A stream stopped by an error can be started again.
    stream->startCapture([&](const std::optional<Error>& error) { restarted = error; });
    runtime->runUntilIdle();
    EXPECT_FALSE(restarted.has_value());
    // Quitting the owning app stops the restarted stream, which is the delegate's second error.
    desktop->quitApp(editor);
    runtime->runUntilIdle();
    EXPECT_EQ(delegate->errors.size(), 2u);
    EXPECT_EQ(capture().activeStreamCount(), 0);
}

// A stream's record outlives it and tells a capture its owner stopped and detached from one the
// owner merely let go of.
TEST_F(CaptureFixture, AStreamsRecordOutlivesItAndTellsHowItsCaptureEnded) {
    struct RecordCase {
        const char* name;
        // What the owner does with its started (or, without `starts`, idle) stream before
        // letting go of it.
        bool starts;
        std::function<void(SimStream&)> beforeLettingGo;
        SimStreamRecord expected;
    };
    // removeStreamOutput returns an empty optional on success, so EXPECT_FALSE checks that
    // detaching worked.
    auto detach = [this](SimStream& s) { EXPECT_FALSE(s.removeStreamOutput(output)); };
    // Stops with an empty completion, since these cases read the record rather than a log.
    auto stop = [](SimStream& s) { s.stopCapture({}); };
    const SimStreamRecord stoppedAndDetached = SimStreamRecord::stoppedAndDetached();
    // The stop finds the stream ended already (-3808): it ends no capture.
    SimStreamRecord endedBySystemThenDetached = stoppedAndDetached;
    endedBySystemThenDetached.completedStops = 0;
    const std::vector<RecordCase> cases = {
        {"stopped, then its output removed", true,
         [&](SimStream& s) {
             stop(s);
             detach(s);
         },
         stoppedAndDetached},
        {"let go while running",
         true,
         [](SimStream&) {},
         {.startRequests = 1,
          .completedStarts = 1,
          .outputsAdded = 1,
          .released = true,
          .releasedWhileRunning = true}},
        {"ended by the system, then stopped and detached", true,
         [&](SimStream& s) {
             capture().stopStreamWithError(s.windowID(), Error{kSCStreamErrorDomain, -3817, ""});
             runtime->runUntilIdle();
             stop(s);
             detach(s);
         },
         endedBySystemThenDetached},
        {"never started", false, stop, {.stopRequests = 1, .outputsAdded = 1, .released = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowID window = desktop->openWindow(editor, "Case", Rect{0, 0, 200, 200});
        auto caseStream = std::dynamic_pointer_cast<SimStream>(
            capture().makeStream(SCContentFilter{window}, {}, delegate));
        // Every case adds the same output once, so each record expects one output added.
        ASSERT_FALSE(caseStream->addStreamOutput(output, outputQueue));
        if (c.starts) {
            caseStream->startCapture({});
            runtime->runUntilIdle();
        }
        c.beforeLettingGo(*caseStream);
        runtime->runUntilIdle();
        // The record is not marked released while the case still holds its stream. Resetting the
        // pointer below releases it, yet the service still returns the record for that window.
        EXPECT_FALSE(caseStream->record().released);
        caseStream.reset();

        SimStreamRecord expected = c.expected;
        // Each case uses a new window, so its ID is filled into the expected record here.
        expected.windowID = window;
        EXPECT_EQ(capture().streamRecords(window), std::vector<SimStreamRecord>{expected});
    }
}

TEST_F(CaptureFixture, OnlyTheLatestStreamRecordsAreKept) {
    const WindowID other = desktop->openWindow(editor, "Other", Rect{0, 0, 200, 200});
    // The streams made here are dropped at once. Together with the fixture's stream they exceed
    // the limit by one, so the oldest record, the fixture's, is evicted.
    for (std::size_t i = 0; i < SimCaptureService::keptStreamRecords; ++i) {
        capture().makeStream(SCContentFilter{other}, {}, delegate);
    }
    // The fixture's stream, made first, has made room for the last one.
    EXPECT_TRUE(capture().streamRecords(notes).empty());
    EXPECT_EQ(capture().streamRecords().size(), SimCaptureService::keptStreamRecords);
}

TEST_F(CaptureFixture, PermissionFollowsTheDesktopSwitch) {
    // Access is allowed by default. A request fails while recording is refused unless the service
    // grants on request, and a granted request also makes the preflight pass. Only the two
    // requests are counted, not the preflights.
    EXPECT_TRUE(capture().preflightScreenCaptureAccess());
    desktop->setScreenRecordingAllowed(false);
    EXPECT_FALSE(capture().preflightScreenCaptureAccess());
    EXPECT_FALSE(capture().requestScreenCaptureAccess());
    capture().setGrantsOnRequest(true);
    EXPECT_TRUE(capture().requestScreenCaptureAccess());
    EXPECT_TRUE(capture().preflightScreenCaptureAccess());
    EXPECT_EQ(capture().accessRequestCount(), 2);
}

}  // namespace
}  // namespace tovalo::sim
