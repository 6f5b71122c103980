/*
 * Simulates a capture stream as a state machine (stopped, starting, running, stopping) guarded by
 * mutex_. Starts and stops complete on the service queue after the service's start and stop
 * delays. A generation counter, bumped by each accepted start, stop and error stop, lets a delayed
 * finishStart or finishStop tell whether it is still current. Frames come from a repeating timer
 * at the service's frame rate or from requestFrame, throttled by the configured minimum frame
 * interval, and are delivered to the outputs under the lock. A shared SimStreamHistory counts
 * requests and completions, and the destructor marks it released.
 */
#include "platform/sim/sim_stream.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_video_frame.h"

namespace tovalo::sim {

namespace {

Error streamError(std::int64_t code, std::string description) {
    return Error{kSCStreamErrorDomain, code, std::move(description)};
}

}  // namespace

SimStream::SimStream(std::shared_ptr<SimCaptureService> service, SCContentFilter filter,
                     SCStreamConfiguration configuration, std::weak_ptr<SCStreamDelegate> delegate)
    : service_(std::move(service)),
      filter_(filter),
      delegate_(std::move(delegate)),
      history_(std::make_shared<SimStreamHistory>(filter.desktopIndependentWindow)),
      configuration_(configuration) {}

SimStream::~SimStream() {
    // Starts and stops under way hold the stream, so it goes while running only when its owner
    // let go of it without stopping it.
    const bool running = state_ == State::running;
    history_->update([running](SimStreamRecord& record) {
        record.released = true;
        record.releasedWhileRunning = running;
    });
}

std::optional<Error> SimStream::addStreamOutput(std::shared_ptr<SCStreamOutput> output,
                                                std::shared_ptr<DispatchQueue> queue) {
    // Only successful adds are counted; a failure is returned unchanged.
    auto failure = outputs_.add(std::move(output), std::move(queue));
    if (!failure) {
        history_->update([](SimStreamRecord& record) { ++record.outputsAdded; });
    }
    return failure;
}

std::optional<Error> SimStream::removeStreamOutput(const std::shared_ptr<SCStreamOutput>& output) {
    auto failure = outputs_.remove(output);
    if (!failure) {
        history_->update([](SimStreamRecord& record) { ++record.outputsRemoved; });
    }
    return failure;
}

void SimStream::complete(Duration delay, CaptureCompletion completion, std::optional<Error> error) {
    auto task = [completion = std::move(completion), error = std::move(error)] {
        if (completion) {
            completion(error);
        }
    };
    // Completions never run inside the caller: they are always queued, delayed or not.
    if (delay > Duration::zero()) {
        service_->queue()->asyncAfter(delay, std::move(task));
    } else {
        service_->queue()->async(std::move(task));
    }
}

void SimStream::startCapture(CaptureCompletion completion) {
    const Duration delay = service_->startDelay();
    std::uint64_t generation = 0;
    // Counted before the state check, so rejected starts are counted too.
    history_->update([](SimStreamRecord& record) { ++record.startRequests; });
    {
        std::lock_guard lock(mutex_);
        // Starting, running and stopping all reject a new start.
        if (state_ != State::stopped) {
            complete(delay, std::move(completion),
                     streamError(kSCStreamErrorAttemptToStartStreamState,
                                 "The stream is already starting or running."));
            return;
        }
        state_ = State::starting;
        generation = ++generation_;
    }
    // Only an accepted start consults the injected start failure.
    auto failure = service_->takeStartFailure();
    // The pending start keeps the stream alive, so it completes even if the caller lets go.
    auto self = shared_from_this();
    auto task = [self, generation, failure = std::move(failure),
                 completion = std::move(completion)] {
        self->finishStart(generation, failure, completion);
    };
    if (delay > Duration::zero()) {
        service_->queue()->asyncAfter(delay, std::move(task));
    } else {
        service_->queue()->async(std::move(task));
    }
}

void SimStream::finishStart(std::uint64_t generation, std::optional<Error> failure,
                            const CaptureCompletion& completion) {
    std::optional<Error> error;
    // Desktop, permission, window and frame rate are read when the start completes, not when it
    // was requested, so permission revoked during the delay fails the start.
    auto desktop = service_->desktop();
    const auto window = desktop ? desktop->window(windowID()) : std::nullopt;
    const bool allowed = desktop && desktop->isScreenRecordingAllowed();
    const double fps = service_->frameRate();
    {
        std::lock_guard lock(mutex_);
        // A stop or error stop in the meantime changed the state or the generation; that state is
        // left as it is.
        if (state_ != State::starting || generation_ != generation) {
            error = streamError(kSCStreamErrorAttemptToStopStreamState,
                                "The stream was stopped before it started.");
        } else if (failure) {
            state_ = State::stopped;
            error = failure;
        } else if (!allowed) {
            state_ = State::stopped;
            error = streamError(kSCStreamErrorUserDeclined, "The user declined screen recording.");
        } else if (!window) {
            state_ = State::stopped;
            error = streamError(kSCStreamErrorNoCaptureSource, "The window is not available.");
        } else {
            state_ = State::running;
            // Cleared so the first requestFrame after the start emits at once.
            lastFrameAt_.reset();
            startFrameTimerLocked(fps);
        }
    }
    if (!error) {
        history_->update([](SimStreamRecord& record) { ++record.completedStarts; });
    }
    if (completion) {
        completion(error);
    }
}

void SimStream::stopCapture(CaptureCompletion completion) {
    const Duration delay = service_->stopDelay();
    State state;
    history_->update([](SimStreamRecord& record) { ++record.stopRequests; });
    {
        std::lock_guard lock(mutex_);
        state = state_;
    }
    // A stream that is stopped or already stopping rejects the stop.
    if (state == State::stopped || state == State::stopping) {
        complete(delay, std::move(completion),
                 streamError(kSCStreamErrorAttemptToStopStreamState, "The stream is not running."));
        return;
    }
    // The stop failure is taken for a starting or running stream but returned only for a running
    // one, and the stream then stays running.
    if (auto failure = service_->takeStopFailure(); failure && state == State::running) {
        complete(delay, std::move(completion), std::move(failure));
        return;
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Checked again because the state may have changed between the two locked sections.
        if (state_ == State::stopped || state_ == State::stopping) {
            complete(
                delay, std::move(completion),
                streamError(kSCStreamErrorAttemptToStopStreamState, "The stream is not running."));
            return;
        }
        // No frame is produced once a stop was asked for; a pending start loses the race.
        state_ = State::stopping;
        // The new generation makes any pending finishStart report that the stream was stopped.
        generation = ++generation_;
        stopFramesLocked();
    }
    auto self = shared_from_this();
    auto task = [self, generation, completion = std::move(completion)] {
        self->finishStop(generation, completion);
    };
    if (delay > Duration::zero()) {
        service_->queue()->asyncAfter(delay, std::move(task));
    } else {
        service_->queue()->async(std::move(task));
    }
}

void SimStream::finishStop(std::uint64_t generation, const CaptureCompletion& completion) {
    {
        std::lock_guard lock(mutex_);
        // Moves to stopped only if no later transition happened; the completion still reports
        // success.
        if (state_ == State::stopping && generation_ == generation) {
            state_ = State::stopped;
        }
    }
    history_->update([](SimStreamRecord& record) { ++record.completedStops; });
    if (completion) {
        completion(std::nullopt);
    }
}

void SimStream::updateConfiguration(const SCStreamConfiguration& configuration,
                                    CaptureCompletion completion) {
    // On an injected failure the old configuration is kept.
    if (auto failure = service_->takeUpdateFailure()) {
        complete(Duration::zero(), std::move(completion), std::move(failure));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        configuration_ = configuration;
    }
    complete(Duration::zero(), std::move(completion), std::nullopt);
}

SCStreamConfiguration SimStream::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

SimStream::State SimStream::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

int SimStream::outputCount() const {
    return outputs_.count();
}

std::uint64_t SimStream::frameCount() const {
    std::lock_guard lock(mutex_);
    return frameSequence_;
}

void SimStream::requestFrame() {
    // Time is read before taking the lock.
    const TimePoint now = service_->runtime()->now();
    std::lock_guard lock(mutex_);
    if (state_ != State::running) {
        return;
    }
    const Duration interval = configuration_.minimumFrameInterval;
    // Emits at once with no interval, before the first frame, or once a full interval has passed.
    // For example, with an interval of 100 ms and the last frame at 1.00 s, a request at 1.03 s
    // schedules a frame for 70 ms later.
    if (interval <= Duration::zero() || !lastFrameAt_ || now - *lastFrameAt_ >= interval) {
        emitFrameLocked();
        return;
    }
    if (framePending_) {
        // Changes within one interval make one frame.
        return;
    }
    framePending_ = true;
    // A weak pointer, so a pending frame does not keep the stream alive; stopFramesLocked cancels
    // it.
    std::weak_ptr<SimStream> weak = weak_from_this();
    pendingFrame_ = service_->queue()->asyncAfter(*lastFrameAt_ + interval - now, [weak] {
        if (auto self = weak.lock()) {
            {
                std::lock_guard inner(self->mutex_);
                // The flag is cleared and the lock released before requestFrame runs, since
                // requestFrame takes the same non-recursive mutex.
                self->framePending_ = false;
            }
            self->requestFrame();
        }
    });
}

void SimStream::emitFrameLocked() {
    const TimePoint now = service_->runtime()->now();
    lastFrameAt_ = now;
    const std::uint64_t sequence = ++frameSequence_;
    std::uint32_t width = configuration_.width;
    std::uint32_t height = configuration_.height;
    if (width == 0 || height == 0) {
        // No size configured: the window's size in pixels of its display.
        width = 1;
        height = 1;
        // For example, a 100.5 by 50 point window on a display of scale 2 gives 201 by 100 pixels;
        // without a window the size stays 1 by 1.
        if (auto desktop = service_->desktop()) {
            if (auto window = desktop->window(windowID())) {
                double scale = 1.0;
                if (auto display = desktop->displayContaining(window->frame)) {
                    scale = display->scale;
                }
                width = static_cast<std::uint32_t>(
                    std::max(1.0, std::ceil(window->frame.width() * scale)));
                height = static_cast<std::uint32_t>(
                    std::max(1.0, std::ceil(window->frame.height() * scale)));
            }
        }
    }
    VideoFrameRef frame =
        std::make_shared<const SimVideoFrame>(windowID(), sequence, width, height, now);
    // Handed in under the stream's lock, so frames reach each queue in sequence order.
    outputs_.deliver(frame, weak_from_this());
}

void SimStream::stopFramesLocked() {
    // Both frame sources are stopped: the throttled pending frame and the periodic timer.
    pendingFrame_.cancel();
    framePending_ = false;
    if (frameTimer_) {
        frameTimer_->cancel();
        frameTimer_.reset();
    }
}

void SimStream::startFrameTimerLocked(double fps) {
    if (frameTimer_) {
        frameTimer_->cancel();
        frameTimer_.reset();
    }
    // A zero or negative rate, or a stream that is not running, leaves no timer.
    if (fps <= 0 || state_ != State::running) {
        return;
    }
    std::weak_ptr<SimStream> weak = weak_from_this();
    auto service = service_;
    frameTimer_ = std::make_unique<RepeatingTimer>(
        service_->queue(), seconds(1.0 / fps), Duration::zero(), [weak, service] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // A minimised window does not change, so it makes no frames.
            auto desktop = service->desktop();
            auto window = desktop ? desktop->window(self->windowID()) : std::nullopt;
            if (window && window->isMinimized) {
                return;
            }
            self->requestFrame();
        });
}

void SimStream::setSourceFrameRate(double fps) {
    std::lock_guard lock(mutex_);
    // Restarts the timer at the new rate; it has no effect unless the stream is running.
    startFrameTimerLocked(fps);
}

void SimStream::stopWithError(const Error& error) {
    {
        std::lock_guard lock(mutex_);
        // Only a running stream can fail. The generation bump voids pending completions, and no
        // history entry or completion is recorded.
        if (state_ != State::running) {
            return;
        }
        state_ = State::stopped;
        ++generation_;
        stopFramesLocked();
    }
    // The delegate is told asynchronously on the service queue; the captured stream stays alive
    // until then.
    service_->queue()->async([self = shared_from_this(), delegate = delegate_, error] {
        if (auto strong = delegate.lock()) {
            strong->didStopWithError(*self, error);
        }
    });
}

}  // namespace tovalo::sim
