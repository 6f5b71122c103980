/*
 * Uploads spooled error reports one file at a time on a dispatch queue, retrying with backoff when
 * the server asks for a later try. The uploader owns a shared State, and every queued task holds
 * only a weak reference to it, so a task that fires after the uploader is gone does nothing. A
 * pass lists the spool, turns each stored event into an envelope and posts it. Sent and rejected
 * files are removed. A retryable failure ends the pass and arms one delayed pass. The destructor
 * sets the stop flag and cancels that delayed pass.
 */
#include "platform/linux/error_report_uploader.h"

#include <algorithm>
#include <mutex>

#include "base/backoff.h"
#include "base/debug_log.h"
#include "platform/linux/error_report_envelope.h"

namespace tovalo {

struct ErrorReportUploader::State : std::enable_shared_from_this<State> {
    State(std::shared_ptr<DispatchQueue> q, HttpClient& h, std::shared_ptr<ErrorReportSpool> s,
          const Clock& c, Options o)
        : queue(std::move(q)), http(h), spool(std::move(s)), clock(c), options(std::move(o)) {}

    const std::shared_ptr<DispatchQueue> queue;
    HttpClient& http;
    const std::shared_ptr<ErrorReportSpool> spool;
    const Clock& clock;
    const Options options;

    // Guards the flags, failures, retry and stats. Spool and HTTP calls run outside it, so a slow
    // upload never blocks stats() or schedule().
    mutable std::mutex mutex;
    bool passQueued = false;
    bool backingOff = false;
    bool stopped = false;
    int failures = 0;  // in a row, since the last report that went out

    // The next delay is asked for as attempt failures + 1: with no failures in a row it is attempt
    // 1, and after two failed passes it is attempt 3.
    Duration backoff() const {
        return backoffDelay(failures + 1, options.initialBackoff, options.maxBackoff);
    }
    TaskHandle retry;
    Stats stats;

    // Coalesces requests so that at most one pass is queued. A request is dropped while a pass is
    // queued, while a retry is pending, or after stop; nothing is lost, because every pass lists
    // the spool afresh.
    void schedule() {
        {
            std::lock_guard lock(mutex);
            if (passQueued || backingOff || stopped) {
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

    // Sent and rejected both drop the file from the spool. Only retryLater keeps it, and it also
    // ends the pass.
    enum class Outcome { sent, rejected, retryLater };

    // Builds a POST carrying the stored body, with the content type and an auth header derived
    // from the public key. Any unsuccessful response is classified by the response's own retryable
    // flag.
    Outcome send(const ErrorReportEnvelope& envelope) {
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
        if (response.isSuccess()) {
            return Outcome::sent;
        }
        if (options.debugLog) {
            TOVALO_DEBUG_LOG("ErrorReporting", "upload failed",
                             {{"event_id", envelope.eventId},
                              {"status", static_cast<std::int64_t>(response.status)},
                              {"error", response.error}});
        }
        return response.isRetryable() ? Outcome::retryLater : Outcome::rejected;
    }

    void runPass() {
        {
            std::lock_guard lock(mutex);
            // The flag is cleared before listing, so a schedule() made during this pass queues one
            // more pass and files spooled after list() still get picked up.
            passQueued = false;
        }
        for (const auto& entry : spool->list()) {
            {
                std::lock_guard lock(mutex);
                // Checked before each file, so stopping takes effect between uploads; an upload
                // already in flight still runs to completion.
                if (stopped) {
                    return;
                }
            }
            const auto stored = spool->read(entry);
            if (!stored) {
                continue;  // gone meanwhile, or unreadable and already forgotten
            }
            const auto envelope = makeErrorReportEnvelope(*stored, options.dsn, clock.wallNow());
            // A stored event that cannot become an envelope is deleted and counted as corrupt, so
            // it cannot stall every later pass.
            if (!envelope) {
                spool->remove(entry);
                std::lock_guard lock(mutex);
                ++stats.corrupt;
                continue;
            }
            switch (send(*envelope)) {
                case Outcome::sent: {
                    spool->remove(entry);
                    std::lock_guard lock(mutex);
                    ++stats.sent;
                    // Only a successful send resets the run of failures; a rejection leaves the
                    // count as it was.
                    failures = 0;
                    break;
                }
                case Outcome::rejected: {
                    spool->remove(entry);
                    std::lock_guard lock(mutex);
                    ++stats.rejected;
                    break;
                }
                // The file stays in the spool, and no further file is tried until the delayed pass
                // runs.
                case Outcome::retryLater:
                    scheduleRetry();
                    return;
            }
        }
    }

    // The failed attempt is counted even after stop. The delay is taken before failures is
    // incremented, so the first retry uses attempt 1.
    void scheduleRetry() {
        std::lock_guard lock(mutex);
        ++stats.failedAttempts;
        if (stopped) {
            return;
        }
        // While this is set, schedule() does nothing, and the timer's pass is the next one to run.
        backingOff = true;
        const Duration delay = backoff();
        ++failures;
        // The handle is kept so the destructor can cancel a retry that has not fired yet.
        retry = queue->asyncAfter(delay, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            {
                std::lock_guard relock(self->mutex);
                self->backingOff = false;
            }
            self->runPass();
        });
    }
};

ErrorReportUploader::ErrorReportUploader(std::shared_ptr<DispatchQueue> queue, HttpClient& http,
                                         std::shared_ptr<ErrorReportSpool> spool,
                                         const Clock& clock, Options options)
    : state_(std::make_shared<State>(std::move(queue), http, std::move(spool), clock,
                                     std::move(options))) {}

// Sets the stop flag under the lock, so schedule, runPass and scheduleRetry all see it. A running
// pass ends at its next file check.
ErrorReportUploader::~ErrorReportUploader() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->retry.cancel();
}

void ErrorReportUploader::schedule() {
    state_->schedule();
}

ErrorReportUploader::Stats ErrorReportUploader::stats() const {
    std::lock_guard lock(state_->mutex);
    return state_->stats;
}

// Reports the delay the next retry would use for the current run of failures.
Duration ErrorReportUploader::nextBackoff() const {
    std::lock_guard lock(state_->mutex);
    return state_->backoff();
}

bool ErrorReportUploader::isBackingOff() const {
    std::lock_guard lock(state_->mutex);
    return state_->backingOff;
}

}  // namespace tovalo
