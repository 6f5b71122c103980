/*
 * Uploads stored error reports to the service from a serial dispatch queue. The uploader is a thin
 * handle around a shared State that owns the options, the retry back-off and the statistics.
 * schedule() queues at most one pass. A pass walks the spool's list, turns each report into an
 * envelope, posts it and removes the report on delivery, refusal or corruption. A retryable
 * failure ends the pass and arms a back-off timer whose callback runs a new pass.
 */
#include "telemetry/error_report_uploader.h"

#include <mutex>

#include "base/debug_log.h"
#include "telemetry/delivery_outcome.h"
#include "telemetry/retry_backoff.h"

namespace tovalo {

// Kept behind a shared_ptr so that queued tasks can capture only a weak pointer; once the uploader
// releases State, those tasks find nothing and return.
struct ErrorReportUploader::State : std::enable_shared_from_this<State> {
    State(std::shared_ptr<DispatchQueue> q, HttpClient& h, std::shared_ptr<ReportStore> s,
          const Clock& c, Options o)
        : queue(std::move(q)),
          http(h),
          spool(std::move(s)),
          clock(c),
          options(std::move(o)),
          backoff(options.initialBackoff, options.maxBackoff) {}

    const std::shared_ptr<DispatchQueue> queue;
    HttpClient& http;
    const std::shared_ptr<ReportStore> spool;
    const Clock& clock;
    const Options options;

    // Guards passQueued, stopped, backoff and stats; spool reads and HTTP calls run outside it so
    // they never block stats() or schedule().
    mutable std::mutex mutex;
    bool passQueued = false;
    bool stopped = false;
    RetryBackoff backoff;
    Stats stats;

    void schedule() {
        {
            std::lock_guard lock(mutex);
            // While backing off, the retry callback already runs a pass, so a second one would
            // only repeat the failed attempt early.
            if (passQueued || backoff.isBackingOff() || stopped) {
                return;
            }
            passQueued = true;
        }
        queue->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->runPass();
            }
        });
    }

    DeliveryOutcome send(const ErrorReportEnvelope& envelope) {
        HttpRequest request;
        request.method = "POST";
        request.url = options.endpoint;
        request.headers = {
            {"Content-Type", std::string(kErrorReportContentType)},
            {std::string(kErrorReportAuthHeader), errorReportAuthValue(options.publicKey)},
        };
        request.body = envelope.body;
        request.timeout = options.requestTimeout;
        const HttpResponse response = http.perform(request);
        const DeliveryOutcome outcome = deliveryOutcome(response);
        // Only failures are logged, and only with debugLog set.
        if (outcome != DeliveryOutcome::delivered && options.debugLog) {
            TOVALO_DEBUG_LOG("ErrorReporting", "upload failed",
                             {{"event_id", envelope.eventId},
                              {"status", static_cast<std::int64_t>(response.status)},
                              {"error", response.error}});
        }
        return outcome;
    }

    void runPass() {
        {
            std::lock_guard lock(mutex);
            // Cleared before listing, so a schedule() arriving mid-pass queues another pass that
            // sees reports stored after list() returned.
            passQueued = false;
        }
        for (const auto& entry : spool->list()) {
            {
                std::lock_guard lock(mutex);
                // Checked before each report: the destructor sets stopped, so a running pass ends
                // after the report in hand.
                if (stopped) {
                    return;
                }
            }
            const auto stored = spool->read(entry);
            if (!stored) {
                continue;  // gone meanwhile, or unreadable and already forgotten
            }
            const auto envelope = options.makeEnvelope(*stored, clock.wallNow());
            if (!envelope) {
                spool->remove(entry);
                std::lock_guard lock(mutex);
                ++stats.corrupt;
                continue;
            }
            switch (send(*envelope)) {
                case DeliveryOutcome::delivered: {
                    spool->remove(entry);
                    std::lock_guard lock(mutex);
                    ++stats.sent;
                    backoff.recordSuccess();
                    break;
                }
                case DeliveryOutcome::refused: {
                    spool->remove(entry);
                    std::lock_guard lock(mutex);
                    ++stats.rejected;
                    break;
                }
                // The whole pass stops here: later reports keep their place and wait for the
                // retry, so the oldest still goes first.
                case DeliveryOutcome::retryLater:
                    scheduleRetry();
                    return;
            }
        }
    }

    void scheduleRetry() {
        std::lock_guard lock(mutex);
        // Counted even after the stop, before the retry is skipped.
        ++stats.failedAttempts;
        if (stopped) {
            return;
        }
        backoff.recordFailure();
        backoff.scheduleRetry(*queue, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            {
                // endWait is called under the same mutex that guards every other backoff call;
                // runPass then takes the lock itself.
                std::lock_guard relock(self->mutex);
                self->backoff.endWait();
            }
            self->runPass();
        });
    }
};

ErrorReportUploader::ErrorReportUploader(std::shared_ptr<DispatchQueue> queue, HttpClient& http,
                                         std::shared_ptr<ReportStore> spool, const Clock& clock,
                                         Options options)
    : state_(std::make_shared<State>(std::move(queue), http, std::move(spool), clock,
                                     std::move(options))) {}

ErrorReportUploader::~ErrorReportUploader() {
    // Set under the lock, so a pass that is running or a retry that is being armed sees the stop
    // and does not arm another timer.
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->backoff.cancel();
}

void ErrorReportUploader::schedule() {
    state_->schedule();
}

ErrorReportUploader::Stats ErrorReportUploader::stats() const {
    std::lock_guard lock(state_->mutex);
    return state_->stats;
}

Duration ErrorReportUploader::nextBackoff() const {
    std::lock_guard lock(state_->mutex);
    return state_->backoff.nextDelay();
}

bool ErrorReportUploader::isBackingOff() const {
    std::lock_guard lock(state_->mutex);
    return state_->backoff.isBackingOff();
}

}  // namespace tovalo
