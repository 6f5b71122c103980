/*
 * Runs the capture stream of one window and turns its lifecycle into status callbacks. The public
 * start and stop calls hop to a serial control queue. There, isStarting_, isStopping_ and
 * pendingStop_ decide whether a request runs now, is folded into the one in progress, or is
 * carried out when that one ends. A start builds the stream and attaches the output proxy to the
 * sample queue, then a pool task asks the service to start and hops the outcome back to
 * finishStart. A stop asks the service to stop on the pool, removes the output on the sample queue
 * and only then reports; status changes go to the main queue, frames arrive on the sample queue,
 * and both callbacks sit behind callbackMutex_.
 */
#include "capture/stream_session_handler.h"

#include <cassert>
#include <chrono>
#include <cstdio>
#include <utility>

#include "base/dispatch_group.h"
#include "capture/stream_configuration_factory.h"

namespace tovalo {

namespace {

constexpr const char* kLogTag = "StreamSession";
// Seconds from the Unix epoch to the reference date 2001-01-01 00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

// A stop-state error means the stream was not running; finishStart and stopCompleted treat it as
// an ordinary end rather than a failure.
bool isStopStateError(const Error& error) {
    return error.domain == kSCStreamErrorDomain &&
           error.code == kSCStreamErrorAttemptToStopStreamState;
}

// finishStart recognises this error by its domain alone; the code 0 is not consulted.
Error cancellationError() {
    return Error{StreamSessionHandler::cancellationErrorDomain, 0, "The start was cancelled."};
}

}  // namespace

// The stream is given this proxy rather than the handler, and the proxy holds the handler only
// weakly, so a stream that keeps the proxy does not keep the handler alive; frames arriving after
// the handler is gone are dropped.
class StreamSessionHandler::OutputProxy final : public SCStreamOutput {
  public:
    explicit OutputProxy(std::weak_ptr<StreamSessionHandler> handler)
        : handler_(std::move(handler)) {}

    void didOutputFrame(SCStream& stream, const VideoFrameRef& frame) override {
        if (auto handler = handler_.lock()) {
            handler->didOutputFrame(stream, frame);
        }
    }

  private:
    const std::weak_ptr<StreamSessionHandler> handler_;
};

StreamSessionHandler::StreamSessionHandler(SCWindow targetWindow, Dependencies dependencies)
    : targetWindow_(std::move(targetWindow)),
      runtime_(std::move(dependencies.runtime)),
      captureService_(std::move(dependencies.captureService)),
      errorReporter_(std::move(dependencies.errorReporter)),
      diagnostics_(std::move(dependencies.diagnostics)),
      sampleQueue_(runtime_->makeSerialQueue(sampleQueueLabel)),
      controlQueue_(runtime_->makeSerialQueue(controlQueueLabel)) {}

// The only way to build a handler: weak_from_this and shared_from_this need shared ownership, and
// the proxy's weak pointer can only be made once a shared_ptr owns the handler.
std::shared_ptr<StreamSessionHandler> StreamSessionHandler::create(SCWindow targetWindow,
                                                                   Dependencies dependencies) {
    std::shared_ptr<StreamSessionHandler> handler(
        new StreamSessionHandler(std::move(targetWindow), std::move(dependencies)));
    handler->output_ = std::make_shared<OutputProxy>(handler);
    return handler;
}

void StreamSessionHandler::setOnFrameReceived(FrameCallback callback) {
    // An empty function is stored as null. Readers copy the shared pointer under the lock and call
    // it outside, so a replacement never destroys a callback that is running.
    auto shared = callback ? std::make_shared<const FrameCallback>(std::move(callback)) : nullptr;
    std::lock_guard lock(callbackMutex_);
    onFrameReceived_ = std::move(shared);
}

void StreamSessionHandler::setOnStatusChange(StatusCallback callback) {
    auto shared = callback ? std::make_shared<const StatusCallback>(std::move(callback)) : nullptr;
    std::lock_guard lock(callbackMutex_);
    onStatusChange_ = std::move(shared);
}

// ---- Public entry points ----

void StreamSessionHandler::startCapture(double width, double height, double scale) {
    // Watched weakly: a start still queued when the owner lets go is dropped.
    controlQueue_->async([weak = weak_from_this(), width, height, scale] {
        if (auto self = weak.lock()) {
            self->start(width, height, scale);
        }
    });
}

void StreamSessionHandler::stopCapture() {
    // Held, not watched: the owner usually lets go of the handler right after asking.
    controlQueue_->async([self = shared_from_this()] { self->stop(); });
}

// ---- Start ----

void StreamSessionHandler::start(double width, double height, double scale) {
    assertOnControlQueue();
    if (isStopping_) {
        // Dropped; the next start clears the flag again.
        pendingStop_ = true;
        return;
    }
    // configure(true) pushes the new size to the stream being started instead of making another.
    if (isStarting_) {
        // The stream being started takes the new size.
        configure(true, width, height, scale);
        return;
    }
    // A stop left over from an earlier cycle must not cancel this fresh start.
    pendingStop_ = false;
    isStarting_ = true;
    // A running stream about to be replaced is stopped and loses this output, so it neither
    // keeps capturing unowned nor feeds frames into the new session.
    auto previous = std::move(stream_);
    configure(false, width, height, scale);
    // Retired only after configure has run, so stream_ already points at the new stream or is
    // empty.
    if (previous) {
        retire(std::move(previous));
    }
    if (!stream_) {
        isStarting_ = false;
        reportStatus(false, true);
        return;
    }
    launchStartTask();
}

void StreamSessionHandler::configure(bool reconfigure, double width, double height, double scale) {
    assertOnControlQueue();
    config_ = StreamConfigurationFactory::make(width, height, scale);
    if (reconfigure && stream_) {
        debugLine("updateConfiguration",
                  {{"need_update", true}, {"width", config_.width}, {"height", config_.height}});
        stream_->updateConfiguration(config_, [](const std::optional<Error>&) {});
        return;
    }

    filter_ = SCContentFilter{targetWindow_.windowID};
    // The handler itself is the delegate, passed as a weak pointer.
    auto stream = captureService_->makeStream(*filter_, config_, weak_from_this());
    // A null stream becomes an error in the capture domain with code 0, so both failures share the
    // report and reset below.
    std::optional<Error> failure =
        stream ? stream->addStreamOutput(output_, sampleQueue_)
               : Error{kSCStreamErrorDomain, 0, "The capture service made no stream."};
    if (!failure) {
        stream_ = std::move(stream);
        debugLine("addStreamOutput success",
                  {{"width", config_.width}, {"height", config_.height}});
        return;
    }
    debugLine("Failed to add stream output:", {{"error", failure->description}});
    report(*failure, "StreamSessionHandler.addStreamOutput");
    reportStatus(false, true);
    stream_.reset();
    filter_.reset();
}

void StreamSessionHandler::launchStartTask() {
    assertOnControlQueue();
    // Cancelling the previous token only affects a task that has not yet called startCapture.
    if (startTask_) {
        startTask_->cancel();
    }
    CancellationToken token;
    startTask_ = TaskHandle(token);
    auto task = [weak = weak_from_this(), weakStream = std::weak_ptr<SCStream>(stream_), token,
                 controlQueue = controlQueue_] {
        // If the handler or the stream is gone when the pool runs the task, nothing is started and
        // finishStart does not run.
        auto self = weak.lock();
        auto stream = weakStream.lock();
        if (!self || !stream) {
            return;
        }
        // From here the handler is held until the outcome is handled: a stop asked for in the
        // meantime is carried out there, even if the owner has let go of the handler.
        auto hop = [self, controlQueue](const std::optional<Error>& outcome) {
            controlQueue->async([self, outcome] { self->finishStart(outcome); });
        };
        // The token is checked once; a cancel arriving after startCapture was called waits for the
        // service's answer.
        if (token.isCancelled()) {
            // Cancelled before the service was asked: nothing was started.
            hop(cancellationError());
            return;
        }
        // hop is the completion: it runs on a service thread and moves the outcome to the control
        // queue.
        stream->startCapture(hop);
    };
    runtime_->executor().submit(ExecutionTarget::pool, std::move(task));
}

void StreamSessionHandler::finishStart(const std::optional<Error>& error) {
    assertOnControlQueue();
    isStarting_ = false;
    startTask_.reset();
    if (!error) {
        // A stop asked for during the start runs now that the stream is running.
        if (pendingStop_) {
            pendingStop_ = false;
            stop();
        } else {
            reportStatus(true, false);
        }
        return;
    }

    bool hasError = false;
    // Cancellation and stop-state outcomes are logged but neither reported nor flagged as errors.
    if (error->domain == cancellationErrorDomain) {
        debugLine("Capture start cancelled");
    } else if (isStopStateError(*error)) {
        debugLine("Capture start aborted while stopping stream", {{"error", error->description}});
    } else {
        debugLine("Capture start failed:", {{"error", error->description}});
        report(*error, "StreamSessionHandler.startCapture");
        hasError = true;
    }
    stream_.reset();
    filter_.reset();
    // A pending stop turns any failed start into the requested stop. For instance, stop() during
    // the pool task cancels the token, the task hops a cancellation, and finishStart reports
    // (false, false).
    if (pendingStop_) {
        pendingStop_ = false;
        hasError = false;
    }
    reportStatus(false, hasError);
}

// ---- Stop ----

void StreamSessionHandler::stop() {
    assertOnControlQueue();
    if (isStopping_) {
        // The running stop already covers it.
        pendingStop_ = true;
        return;
    }
    if (isStarting_) {
        // The end of the start carries the stop out.
        pendingStop_ = true;
        if (startTask_) {
            startTask_->cancel();
        }
        return;
    }
    // With nothing running, the stop still ends in an idle status report.
    if (!stream_) {
        pendingStop_ = false;
        reportStatus(false, false);
        return;
    }
    // Set before the pool work so starts and stops arriving meanwhile are folded into this stop.
    isStopping_ = true;
    pendingStop_ = false;
    if (startTask_) {
        startTask_->cancel();
        startTask_.reset();
    }
    // Every step of the stop holds the handler until the stop is reported.
    runtime_->executor().submit(
        ExecutionTarget::pool, [self = shared_from_this(), stream = stream_] {
            // The completion captures the stream, keeping it alive until the service answers. It
            // runs on a service thread, so stopCompleted and finishStop run off the control queue.
            stream->stopCapture([self, stream](const std::optional<Error>& error) {
                self->stopCompleted(stream, error);
            });
        });
}

void StreamSessionHandler::stopCompleted(const std::shared_ptr<SCStream>& stream,
                                         const std::optional<Error>& error) {
    if (error) {
        debugLine("Failed to stop capture:", {{"error", error->description}});
        // A stream the system already ended answers the stop with the stop-state error; that
        // is an ordinary stop.
        if (!isStopStateError(*error)) {
            report(*error, "StreamSessionHandler.stopCapture");
        }
    }
    finishStop(stream);
}

void StreamSessionHandler::finishStop(const std::shared_ptr<SCStream>& stream) {
    // The removal queues behind any frame already waiting on the sample queue, and the stop is
    // reported only after it, so no frame reaches the owner once it has heard of the stop.
    auto group = std::make_shared<DispatchGroup>(runtime_->sharedExecutor());
    // Entered before the async so notify cannot fire before the removal has run.
    group->enter();
    sampleQueue_->async([self = shared_from_this(), stream, group] {
        if (auto failure = stream->removeStreamOutput(self->output_)) {
            self->debugLine("Failed to remove stream output:", {{"error", failure->description}});
            self->report(*failure, "StreamSessionHandler.removeStreamOutput");
        }
        group->leave();
    });
    // Flags and stream_ are reset on the control queue, where start and stop read them.
    group->notify(controlQueue_, [self = shared_from_this()] {
        self->isStopping_ = false;
        self->stream_.reset();
        self->filter_.reset();
        self->reportStatus(false, false);
    });
}

// Old streams are taken apart without status reports, and errors from removal and stop are
// ignored. Each lambda holds the stream until its step is done.
void StreamSessionHandler::retire(std::shared_ptr<SCStream> stream) {
    assertOnControlQueue();
    sampleQueue_->async([stream, output = output_] { (void)stream->removeStreamOutput(output); });
    runtime_->executor().submit(ExecutionTarget::pool, [stream = std::move(stream)] {
        stream->stopCapture([stream](const std::optional<Error>&) {});
    });
}

// ---- Frames and system stops ----

void StreamSessionHandler::didOutputSample(const VideoFrameRef& frame, StreamOutputType type) {
    // Non-screen output, null frames and frames reporting themselves invalid never reach the
    // callback.
    if (type != StreamOutputType::screen || !frame || !frame->isValid()) {
        return;
    }
    std::shared_ptr<const FrameCallback> callback;
    {
        std::lock_guard lock(callbackMutex_);
        // Copied under the lock and called outside it, so the callback may replace itself without
        // deadlocking.
        callback = onFrameReceived_;
    }
    if (callback) {
        (*callback)(frame);
    }
}

void StreamSessionHandler::didOutputFrame(SCStream&, const VideoFrameRef& frame) {
    didOutputSample(frame, StreamOutputType::screen);
}

void StreamSessionHandler::didStopWithError(SCStream&, const Error& error) {
    debugLine("Stream stopped with error:", {{"error", error.description}});
    const DebugLogProperties diagnostics = streamStopDiagnostics(targetWindow_, diagnostics_);
    debugLine("Stop diagnostics:", diagnostics);

    ValueMap extras;
    extras.emplace("window_title",
                   targetWindow_.title ? Value(*targetWindow_.title) : Value(kDiagnosticsNil));
    extras.emplace("bundle_id", targetWindow_.owningApplication
                                    ? Value(targetWindow_.owningApplication->bundleIdentifier)
                                    : Value(kDiagnosticsNil));
    // Each of the six keys is always present in the report. A fact the diagnostics lack stays a
    // default Value, and a key listed twice takes its last value.
    for (const char* key :
         {StreamStopDiagnosticsKey::scwindowIsOnScreen, StreamStopDiagnosticsKey::scwindowFrame,
          StreamStopDiagnosticsKey::cgwindowFrame, StreamStopDiagnosticsKey::cgwindowInfo,
          StreamStopDiagnosticsKey::inCachedContent, StreamStopDiagnosticsKey::currentFrame}) {
        Value value;
        for (const auto& [name, fact] : diagnostics) {
            if (name == key) {
                value = fact;
            }
        }
        extras.emplace(key, std::move(value));
    }
    report(error, "StreamSessionHandler.didStopWithError", std::move(extras));
    // The stream stays set: the owner decides whether to stop or restart.
    reportStatus(false, true);
}

// ---- Helpers ----

void StreamSessionHandler::reportStatus(bool isCapturing, bool hasError) const {
    // Posted to the main queue and dropped if the handler is gone by the time it runs.
    runtime_->mainQueue()->async([weak = weak_from_this(), isCapturing, hasError] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        std::shared_ptr<const StatusCallback> callback;
        {
            std::lock_guard lock(self->callbackMutex_);
            callback = self->onStatusChange_;
        }
        if (callback) {
            (*callback)(isCapturing, hasError);
        }
    });
}

void StreamSessionHandler::report(const Error& error, const char* operation, ValueMap extras,
                                  std::source_location location) const {
    // operation and window_id replace any same-named keys the caller passed.
    extras.insert_or_assign("operation", operation);
    extras.insert_or_assign("window_id", targetWindow_.windowID);
    errorReporter_->capture(error, ReportLevel::error, std::nullopt, std::move(extras), location);
}

void StreamSessionHandler::debugLine(std::string message, DebugLogProperties properties) const {
#ifdef TOVALO_NO_DEBUG_LOG
    (void)message;
    (void)properties;
#else
    // Wall time minus the reference offset, printed with three decimals: Unix time 978307260.5
    // becomes "60.500".
    const double sinceReferenceDate =
        std::chrono::duration<double>(runtime_->clock().wallNow().time_since_epoch()).count() -
        kReferenceDateOffset;
    char ts[32];
    std::snprintf(ts, sizeof ts, "%.3f", sinceReferenceDate);
    // window_id, then ts, go in front of the caller's properties.
    properties.emplace(properties.begin(), "window_id", targetWindow_.windowID);
    properties.emplace(properties.begin() + 1, "ts", std::string(ts));
    TOVALO_DEBUG_LOG(kLogTag, std::move(message), std::move(properties));
#endif
}

void StreamSessionHandler::assertOnControlQueue() const {
    // Compiled out when NDEBUG is defined, so the queue rule is only checked in debug builds.
    assert(controlQueue_->isCurrent());
}

}  // namespace tovalo
