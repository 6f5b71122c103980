/*
 * Implements the analytics client as a thin front object over a shared Core. Each public call
 * stamps its times on the caller's thread and posts the work to Core's serial state queue, where
 * records are built, sanitised and appended to the event or profile-update journal. Batches are
 * uploaded on a second serial queue, and each result comes back to the state queue through
 * finishBatch, which removes delivered or refused records and then either sends the next batch or
 * arms a back-off retry. distinctId() is answered from a mutex-guarded mirror instead of the
 * queue. The destructor, shutdown() and an exit hook each force the journals to disk in their own
 * order.
 */
#include "telemetry/analytics_pipeline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/debug_log.h"
#include "base/dispatch_group.h"
#include "base/repeating_timer.h"
#include "base/uuid.h"
#include "telemetry/analytics_identity_store.h"
#include "telemetry/analytics_property_sanitizer.h"
#include "telemetry/analytics_record_queue.h"
#include "telemetry/analytics_uploader.h"
#include "telemetry/bounded_queue.h"
#include "telemetry/exit_flush.h"
#include "telemetry/retry_backoff.h"

// Log lines only while the client's logging is on; the arguments are not evaluated otherwise.
#define ANALYTICS_LOG(core, message, ...)                                       \
    do {                                                                        \
        if ((core).loggingEnabled()) {                                          \
            TOVALO_DEBUG_LOG("Analytics", (message)__VA_OPT__(, ) __VA_ARGS__); \
        }                                                                       \
    } while (false)

namespace tovalo {

namespace {

// Used when initialize() is given a zero or negative flush interval.
constexpr Duration kDefaultFlushInterval = seconds(60);
// time() for names that are never tracked must not grow without end.
constexpr std::size_t kMaxTimedEvents = 256;

// Wall time as whole milliseconds since the epoch, the unit of the "time" and "$time" fields.
std::int64_t epochMilliseconds(WallTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Whole milliseconds: finer digits are clock noise and only lengthen the JSON.
double roundedSeconds(Duration d) {
    // For example, 1.23456 s becomes 1234.56 ms, rounds to 1235 and comes back as 1.235.
    return std::round(toSeconds(d) * 1000.0) / 1000.0;
}

// `base` is taken by value, so the caller's map stays untouched and overlay keys win: a super
// property "plan":"free" with an event property "plan":"pro" gives "pro".
ValueMap overlaid(ValueMap base, const ValueMap& overlay) {
    for (const auto& [key, value] : overlay) {
        base.insert_or_assign(key, value);
    }
    return base;
}

// Used only for log lines; any endpoint other than events is reported as "engage".
const char* endpointName(AnalyticsUploader::Endpoint endpoint) {
    return endpoint == AnalyticsUploader::Endpoint::events ? "track" : "engage";
}

}  // namespace

// Everything the queued work shares. Members under "state queue" are touched only by tasks of
// `stateQueue_`; the rest are safe from any thread.
class AnalyticsPipeline::Core : public std::enable_shared_from_this<Core> {
  public:
    // Members are built in declaration order, so ports_ and settings_ are ready before the
    // identity store, the journals and held_ read them.
    Core(const std::shared_ptr<DispatchRuntime>& runtime, HttpClient& http, Ports ports,
         Settings settings)
        : ports_(std::move(ports)),
          settings_(normalized(std::move(settings))),
          clock_(runtime->clock()),
          stateQueue_(runtime->makeSerialQueue("tovalo.analytics")),
          uploadQueue_(runtime->makeSerialQueue("tovalo.analytics.upload")),
          loaded_(runtime->sharedExecutor()),
          uploader_(http),
          identity_(ports_.openDocument("identity.json"), ports_.codec),
          events_(makeAnalyticsRecordQueue(ports_.openJournal("events.journal"),
                                           settings_.maxQueuedEvents, ports_.codec)),
          profileUpdates_(makeAnalyticsRecordQueue(ports_.openJournal("profile_updates.journal"),
                                                   settings_.maxQueuedProfileUpdates,
                                                   ports_.codec)),
          held_(settings_.maxQueuedEvents),
          backoff_(settings_.initialRetryDelay, settings_.maxRetryDelay) {
        // Entered before the constructor returns and before load() is posted, so an early
        // distinctId() finds the group still open and waits.
        loaded_.enter();
    }

    // ---- Any thread

    bool loggingEnabled() const { return logging_.load(std::memory_order_relaxed); }
    // Relaxed ordering is enough because the flag only gates log lines.
    void setLoggingEnabled(bool enabled) { logging_.store(enabled, std::memory_order_relaxed); }
    const AnalyticsPropertySanitizer& sanitizer() const { return sanitizer_; }
    const std::shared_ptr<DispatchQueue>& stateQueue() const { return stateQueue_; }
    AnalyticsUploader& uploader() { return uploader_; }

    // Runs `work` on the state queue unless the client has closed by then.
    void post(std::function<void(Core&)> work) {
        // The captured shared pointer keeps Core alive until the task runs; closed_ is read here
        // on the state queue, where close() sets it.
        stateQueue_->async([self = shared_from_this(), work = std::move(work)] {
            if (!self->closed_) {
                work(*self);
            }
        });
    }

    // The mirror is filled either by load() or by callerIdentified(), whichever comes first.
    std::string distinctId() {
        {
            std::lock_guard lock(mirrorMutex_);
            if (mirrorReady_) {
                return mirror_;
            }
        }
        // Only at start-up, before the identity file was read.
        loaded_.wait();
        std::lock_guard lock(mirrorMutex_);
        return mirror_;
    }

    // The caller's identify() or createAlias() is later than anything in the file.
    void callerIdentified(const std::string& id) {
        // identifiedByCaller_ stops load() from overwriting this: identify("u1") before the file
        // is read keeps "u1" even though the file holds an anonymous id.
        std::lock_guard lock(mirrorMutex_);
        mirror_ = id;
        mirrorReady_ = true;
        identifiedByCaller_ = true;
    }

    // timerStopped_ turns any later startTimer() into a no-op, so an initialize() still queued
    // behind shutdown() or the destructor cannot start a timer.
    void stopTimer() {
        std::lock_guard lock(timerMutex_);
        timerStopped_ = true;
        if (timer_) {
            timer_->cancel();
        }
    }

    // ---- State queue

    void load() {
        // This is the first task on the state queue, posted by the pipeline constructor, so every
        // later call sees the loaded identity and journals.
        identity_.load(settings_.deviceSeed);
        // The file may come from an older or damaged run: hold it to today's bounds.
        identity_.setSuperProperties(sanitizer_.sanitizeProperties(identity_.superProperties()));
        identity_.setHeldPeopleProperties(
            sanitizer_.sanitizeProperties(identity_.heldPeopleProperties()));
        events_->load();
        profileUpdates_->load();
        ANALYTICS_LOG(*this, "loaded",
                      {{"events", events_->size()},
                       {"profile_updates", profileUpdates_->size()},
                       {"persistent", events_->isPersistent() && identity_.isPersistent()}});
        {
            std::lock_guard lock(mirrorMutex_);
            if (!identifiedByCaller_) {
                mirror_ = identity_.distinctId();
            }
            mirrorReady_ = true;
        }
        // The group is left only after mirrorReady_ is set, so woken waiters read the loaded id.
        loaded_.leave();
    }

    void initialize(const AnalyticsClientOptions& options) {
        if (initialized_) {
            ANALYTICS_LOG(*this, "initialize called again, ignored");
            return;
        }
        token_ = options.token;
        // An explicit server URL wins; otherwise the settings' default, which may be empty, is
        // used.
        serverUrl_ = options.serverUrl.value_or(settings_.defaultServerUrl);
        optedOut_ = options.optOutTrackingByDefault;
        // Without both there is nowhere to send to: records stay in the journal, within its
        // bounds, and the network is never touched.
        sends_ = !serverUrl_.empty() && !token_.empty();
        if (!options.superProperties.empty()) {
            registerSuperProperties(options.superProperties);
        }
        // This is set before held_ is emptied, so the enqueue() calls below append to the journals
        // instead of pushing back into held_.
        initialized_ = true;
        const Duration interval = options.flushInterval > Duration::zero() ? options.flushInterval
                                                                           : kDefaultFlushInterval;
        ANALYTICS_LOG(*this,
                      sends_ ? "initialized" : "initialized; no server or token, nothing is sent",
                      {{"server", serverUrl_},
                       {"flush_interval_s", toSeconds(interval)},
                       {"held", held_.size()}});
        // optedOut_ is already set at this point, so opting out by default also discards calls
        // made before initialize().
        for (Pending& pending : held_.takeAll()) {
            enqueue(std::move(pending));
        }
        // Without sending there is no timer; records only accumulate within the journal bounds.
        if (sends_) {
            startTimer(interval);
        }
    }

    // Caller properties overlay the super properties. distinct_id, time and $insert_id are written
    // after sanitising, so any caller value under those keys is replaced.
    void recordEvent(const std::string& name, const ValueMap& properties, WallTime wall,
                     TimePoint at) {
        std::string event = sanitizer_.sanitizeName(name);
        if (event.empty()) {
            ANALYTICS_LOG(*this, "event without a name dropped");
            return;
        }
        ValueMap props =
            sanitizer_.sanitizeProperties(overlaid(identity_.superProperties(), properties));
        props.insert_or_assign("distinct_id", identity_.distinctId());
        props.insert_or_assign("time", epochMilliseconds(wall));
        props.insert_or_assign("$insert_id", Uuid::random().toString());
        // Durations use the monotonic time: time() at T and track() at T+2.5004 s give $duration
        // 2.5. The entry is erased, so a second track() carries no duration.
        if (auto it = timedEvents_.find(event); it != timedEvents_.end()) {
            props.insert_or_assign("$duration", roundedSeconds(at - it->second));
            timedEvents_.erase(it);
        }
        enqueue(Pending{Kind::event, std::move(event), std::move(props)});
    }

    void startTiming(const std::string& name, TimePoint at) {
        std::string event = sanitizer_.sanitizeName(name);
        if (event.empty()) {
            return;
        }
        // At the 256-name cap a new name is refused, but re-timing a name already present still
        // restarts its clock.
        if (timedEvents_.size() >= kMaxTimedEvents && !timedEvents_.contains(event)) {
            ANALYTICS_LOG(*this, "too many timed events, ignored", {{"event", event}});
            return;
        }
        timedEvents_.insert_or_assign(std::move(event), at);
    }

    // The alias event names the original id as its distinct_id explicitly, so it does not depend
    // on the identity state.
    void createAlias(const std::string& alias, const std::string& original, WallTime wall) {
        ValueMap props{{"alias", alias},
                       {"distinct_id", original},
                       {"time", epochMilliseconds(wall)},
                       {"$insert_id", Uuid::random().toString()}};
        enqueue(Pending{Kind::event, "$create_alias", std::move(props)});
        // identify() runs after the alias event is queued, and it may send held profile properties
        // under the new id.
        identify(alias, wall);
    }

    void identify(const std::string& id, WallTime wall) {
        // A repeated identify() with the current id does nothing, so held properties are not
        // re-sent.
        if (id.empty() || identity_.identifiedId() == id) {
            return;
        }
        // Read before identify() changes it: only the first identify() from an anonymous state
        // releases the held profile properties.
        const bool wasAnonymous = !identity_.identifiedId();
        identity_.identify(id);
        ANALYTICS_LOG(*this, "identified", {{"distinct_id", id}});
        if (wasAnonymous && !identity_.heldPeopleProperties().empty()) {
            // Queued before the held set is cleared: a crash in between sends it twice,
            // which a "$set" tolerates, rather than never.
            enqueueProfileUpdate(identity_.heldPeopleProperties(), wall);
            identity_.setHeldPeopleProperties({});
        }
    }

    void registerSuperProperties(const ValueMap& properties) {
        identity_.setSuperProperties(
            sanitizer_.sanitizeProperties(overlaid(identity_.superProperties(), properties)));
    }

    // While anonymous, repeated calls merge into the held set, with later values winning per key.
    void setPeopleProperties(const ValueMap& properties, WallTime wall) {
        ValueMap clean = sanitizer_.sanitizeProperties(properties);
        if (clean.empty()) {
            return;
        }
        if (!identity_.identifiedId()) {
            // A profile keyed by the anonymous id would be lost to the person it describes.
            identity_.setHeldPeopleProperties(
                sanitizer_.sanitizeProperties(overlaid(identity_.heldPeopleProperties(), clean)));
            ANALYTICS_LOG(*this, "profile properties held until identify");
            return;
        }
        enqueueProfileUpdate(clean, wall);
    }

    // Uploads batch after batch until the queues are empty or an upload fails; `done` learns
    // whether everything went out. `force` overrides a back-off in progress.
    void requestDrain(bool force, std::function<void(bool)> done) {
        if (done) {
            drainWaiters_.push_back(std::move(done));
        }
        if (draining_) {
            return;  // the drain under way answers the waiters
        }
        // This answers at once: true only when both queues are empty. For example, with no token
        // and three queued events, waiters get false.
        if (!initialized_ || !sends_ || (backoff_.isBackingOff() && !force)) {
            notifyDrainWaiters(events_->empty() && profileUpdates_->empty());
            return;
        }
        // A forced drain cancels the pending retry and ends the wait, so this drain and later
        // full-batch triggers are not held back.
        if (backoff_.isBackingOff()) {
            backoff_.cancel();
            backoff_.endWait();
        }
        // It stays true until sendNextBatch() finds both queues empty, an upload is kept for
        // later, or close() runs.
        draining_ = true;
        sendNextBatch();
    }

    // shuttingDown_ stops full-batch drains, timer drains and retries; the deadline caps request
    // timeouts. The journals are synced first, so they are on disk even if the upload stalls.
    void beginShutdown(TimePoint deadline, std::function<void(bool)> done) {
        shuttingDown_ = true;
        shutdownDeadline_ = deadline;
        events_->sync();
        profileUpdates_->sync();
        requestDrain(true, std::move(done));
    }

    // Forces what the journals hold to the disk, unless the client has closed.
    void syncJournals() {
        // Needed because the exit hook runs this directly on the state queue rather than through
        // post(), and the journals are gone after close().
        if (!closed_) {
            events_->sync();
            profileUpdates_->sync();
        }
    }

    // Runs synchronously from the destructor after every task queued before it. closed_ turns
    // later posted tasks, including upload results and syncs, into no-ops, which is what makes
    // resetting the journals below possible.
    void close() {
        closed_ = true;
        backoff_.cancel();
        events_->sync();
        profileUpdates_->sync();
        // Release the journals now: a new client may open the same directory at once.
        events_.reset();
        profileUpdates_.reset();
        draining_ = false;
        // Pending waiters, such as a shutdown() still waiting, are answered false.
        notifyDrainWaiters(false);
    }

  private:
    enum class Kind { event, profileUpdate };

    // A record without the token, which only initialize() brings.
    struct Pending {
        Kind kind;
        std::string event;  // events only
        ValueMap fields;    // the event's properties, or the whole profile update
    };

    // Counts are raised to at least 1 and the maximum delay to at least the initial one:
    // maxRetryDelay 30 s with initialRetryDelay 60 s becomes 60 s.
    static Settings normalized(Settings settings) {
        settings.batchSize = std::max<std::size_t>(settings.batchSize, 1);
        settings.maxQueuedEvents = std::max<std::size_t>(settings.maxQueuedEvents, 1);
        settings.maxQueuedProfileUpdates =
            std::max<std::size_t>(settings.maxQueuedProfileUpdates, 1);
        settings.maxRetryDelay = std::max(settings.maxRetryDelay, settings.initialRetryDelay);
        return settings;
    }

    // Records kept while no token was configured carry an empty one; they are sent with the
    // token of the run that sends them, or the service would refuse them.
    std::string withToken(std::string json, Kind kind) const {
        // Events carry the token inside "properties"; profile updates carry "$token" at the top
        // level.
        const std::string_view key = kind == Kind::event ? "token" : "$token";
        auto parsed = ports_.codec->decode(json);
        // A record that does not decode as a map, or an event without a "properties" map, is sent
        // as it was stored.
        if (!parsed || !parsed->isMap()) {
            return json;
        }
        ValueMap record = *parsed->asMap();
        ValueMap* holder = &record;
        ValueMap properties;
        if (kind == Kind::event) {
            const Value* found = parsed->find("properties");
            if (!found || !found->isMap()) {
                return json;
            }
            properties = *found->asMap();
            holder = &properties;
        }
        const auto current = holder->find(key);
        // A non-empty token written by an earlier run is kept; only a missing or empty one is
        // replaced with this run's token.
        if (current != holder->end() && current->second != Value(std::string())) {
            return json;
        }
        holder->insert_or_assign(std::string(key), token_);
        if (kind == Kind::event) {
            record.insert_or_assign("properties", std::move(properties));
        }
        return ports_.codec->encode(Value(std::move(record)));
    }

    AnalyticsEventQueue& queueFor(Kind kind) {
        return kind == Kind::event ? *events_ : *profileUpdates_;
    }

    // The sanitised properties go under "$set" with the current distinct id and time.
    void enqueueProfileUpdate(const ValueMap& set, WallTime wall) {
        ValueMap fields{{"$distinct_id", identity_.distinctId()},
                        {"$time", epochMilliseconds(wall)},
                        {"$set", set}};
        enqueue(Pending{Kind::profileUpdate, {}, std::move(fields)});
    }

    void enqueue(Pending pending) {
        // Opted-out records are dropped silently, including the held records replayed by
        // initialize().
        if (optedOut_) {
            return;
        }
        if (!initialized_) {
            // push() returns true when it had to drop the oldest held record to make room.
            if (held_.push(std::move(pending))) {
                ANALYTICS_LOG(*this, "too many calls before initialize, dropped the oldest");
            }
            return;
        }
        ValueMap record;
        if (pending.kind == Kind::event) {
            // token_ may be empty here when no token was configured; withToken() fills it at send
            // time.
            pending.fields.insert_or_assign("token", token_);
            record.emplace("event", std::move(pending.event));
            record.emplace("properties", std::move(pending.fields));
        } else {
            record = std::move(pending.fields);
            record.insert_or_assign("$token", token_);
        }
        AnalyticsEventQueue& queue = queueFor(pending.kind);
        // Dropped count and persistence are compared before and after the append, so only changes
        // are logged, not every record.
        const auto droppedBefore = queue.droppedCount();
        const bool wasPersistent = queue.isPersistent();
        queue.append(ports_.codec->encode(Value(std::move(record))));
        if (queue.droppedCount() != droppedBefore) {
            ANALYTICS_LOG(*this, "queue full, dropped the oldest", {{"path", queue.path()}});
        }
        if (wasPersistent != queue.isPersistent()) {
            ANALYTICS_LOG(*this,
                          queue.isPersistent() ? "journal writable again"
                                               : "journal not writable, keeping records in memory",
                          {{"path", queue.path()}});
        }
        // The sync is deferred to a later task, so a burst of appends on the queue shares one disk
        // flush.
        scheduleSync();
        // No full-batch drain during shutdown, where beginShutdown() has started one, or during a
        // back-off, which its own retry ends.
        if (!shuttingDown_ && !backoff_.isBackingOff() && queue.size() >= settings_.batchSize) {
            requestDrain(false, {});
        }
    }

    // One disk flush for a burst of appends rather than one per record.
    void scheduleSync() {
        if (syncScheduled_) {
            return;
        }
        syncScheduled_ = true;
        post([](Core& core) {
            // The flag is cleared before syncing, so an append after this task schedules a fresh
            // sync.
            core.syncScheduled_ = false;
            core.events_->sync();
            core.profileUpdates_->sync();
        });
    }

    void startTimer(Duration interval) {
        // The timer holds only a weak pointer, so it never keeps Core alive. timerMutex_ makes a
        // concurrent stopTimer() either prevent the timer or cancel it.
        std::weak_ptr<Core> weak = weak_from_this();
        std::lock_guard lock(timerMutex_);
        if (timerStopped_) {
            return;
        }
        timer_ = std::make_unique<RepeatingTimer>(stateQueue_, interval, interval / 10, [weak] {
            auto self = weak.lock();
            if (self && !self->closed_ && !self->shuttingDown_) {
                self->requestDrain(false, {});
            }
        });
    }

    void sendNextBatch() {
        Kind kind = Kind::event;
        // Events go first; profile updates are sent only once the event queue is empty.
        if (events_->empty()) {
            if (profileUpdates_->empty()) {
                draining_ = false;
                notifyDrainWaiters(true);
                return;
            }
            kind = Kind::profileUpdate;
        }
        const auto endpoint = kind == Kind::event ? AnalyticsUploader::Endpoint::events
                                                  : AnalyticsUploader::Endpoint::profileUpdates;
        // peek() leaves records in the journal. They are removed only in finishBatch(), so a crash
        // mid-upload sends them again. The queue is non-empty and batchSize is at least 1, so
        // back() exists.
        std::vector<AnalyticsEventQueue::Record> batch = queueFor(kind).peek(settings_.batchSize);
        const std::uint64_t last = batch.back().sequence;
        std::vector<std::string> records;
        records.reserve(batch.size());
        for (auto& record : batch) {
            // The token is filled into the copies being sent; the journal keeps the records as
            // stored.
            records.push_back(withToken(std::move(record.json), kind));
        }
        Duration timeout = settings_.requestTimeout;
        // With 4 s left and a 30 s timeout, 4 s is used; with 0.2 s left, or the deadline already
        // passed, 1 s is used.
        if (shutdownDeadline_) {
            // The exit path must not wait on a request longer than it was granted.
            timeout = std::min(std::max<Duration>(*shutdownDeadline_ - clock_.now(), seconds(1)),
                               timeout);
        }
        // The upload blocks the upload queue, not the state queue, so calls keep being journaled
        // meanwhile; the server URL is captured by value.
        uploadQueue_->async([self = shared_from_this(), endpoint, records = std::move(records),
                             last, server = serverUrl_, timeout] {
            const auto result = self->uploader_.upload(server, endpoint, records, timeout);
            const std::size_t count = records.size();
            // The result returns through post(), so after close() it is discarded and the reset
            // journals are never touched.
            self->post([endpoint, last, count, result](Core& core) {
                core.finishBatch(endpoint, last, count, result);
            });
        });
    }

    void finishBatch(AnalyticsUploader::Endpoint endpoint, std::uint64_t last, std::size_t count,
                     const AnalyticsUploader::Result& result) {
        AnalyticsEventQueue& queue =
            endpoint == AnalyticsUploader::Endpoint::events ? *events_ : *profileUpdates_;
        switch (result.outcome) {
            case DeliveryOutcome::delivered:
                // Removal goes by the last sequence of the batch sent, so records appended during
                // the upload stay queued.
                queue.removeThrough(last);
                backoff_.recordSuccess();
                ANALYTICS_LOG(*this, "uploaded",
                              {{"endpoint", endpointName(endpoint)}, {"count", count}});
                sendNextBatch();
                return;
            case DeliveryOutcome::refused:
                // Refused records are removed as well, since sending them again would meet the
                // same answer; the back-off state is left unchanged.
                queue.removeThrough(last);
                ANALYTICS_LOG(*this, "batch refused, dropped",
                              {{"endpoint", endpointName(endpoint)},
                               {"count", count},
                               {"status", result.status}});
                sendNextBatch();
                return;
            case DeliveryOutcome::retryLater:
                backoff_.recordFailure();
                ANALYTICS_LOG(*this, "upload failed, kept for later",
                              {{"endpoint", endpointName(endpoint)},
                               {"count", count},
                               {"status", result.status},
                               {"error", result.error}});
                // During shutdown no retry is armed; the waiting shutdown() learns false.
                if (!shuttingDown_) {
                    scheduleRetry();
                }
                draining_ = false;
                notifyDrainWaiters(false);
                return;
        }
    }

    void scheduleRetry() {
        std::weak_ptr<Core> weak = weak_from_this();
        // endWait() runs before requestDrain() so its back-off check lets this unforced drain
        // through.
        backoff_.scheduleRetry(*stateQueue_, [weak] {
            auto self = weak.lock();
            if (self && !self->closed_) {
                self->backoff_.endWait();
                self->requestDrain(false, {});
            }
        });
    }

    void notifyDrainWaiters(bool delivered) {
        // The list is moved out first, so a waiter that calls requestDrain() registers for the
        // next round instead of changing the list being walked.
        auto waiters = std::move(drainWaiters_);
        drainWaiters_.clear();
        for (auto& waiter : waiters) {
            waiter(delivered);
        }
    }

    const Ports ports_;
    Settings settings_;
    const Clock& clock_;
    const std::shared_ptr<DispatchQueue> stateQueue_;
    const std::shared_ptr<DispatchQueue> uploadQueue_;
    const AnalyticsPropertySanitizer sanitizer_;
    std::atomic<bool> logging_{false};
    DispatchGroup loaded_;  // left once the identity is read
    AnalyticsUploader uploader_;

    std::mutex mirrorMutex_;  // guards the three below
    std::string mirror_;      // distinctId() as callers see it
    bool mirrorReady_ = false;
    bool identifiedByCaller_ = false;

    std::mutex timerMutex_;  // guards the two below
    std::unique_ptr<RepeatingTimer> timer_;
    bool timerStopped_ = false;

    // ---- State queue
    AnalyticsIdentityStore identity_;
    std::unique_ptr<AnalyticsEventQueue> events_;
    std::unique_ptr<AnalyticsEventQueue> profileUpdates_;
    // Bounded by maxQueuedEvents; the oldest is dropped when full.
    BoundedQueue<Pending> held_;  // before initialize()
    std::map<std::string, TimePoint, std::less<>> timedEvents_;
    std::string token_;
    std::string serverUrl_;
    bool initialized_ = false;
    bool sends_ = false;
    bool optedOut_ = false;
    bool closed_ = false;
    bool shuttingDown_ = false;
    std::optional<TimePoint> shutdownDeadline_;
    bool draining_ = false;
    bool syncScheduled_ = false;
    RetryBackoff backoff_;
    std::vector<std::function<void(bool)>> drainWaiters_;
};

AnalyticsPipeline::AnalyticsPipeline(std::shared_ptr<DispatchRuntime> runtime, HttpClient& http,
                                     Ports ports, Settings settings)
    : runtime_(std::move(runtime)),
      core_(std::make_shared<Core>(runtime_, http, std::move(ports), std::move(settings))) {
    // load() is posted before any public call can post work, so it runs first.
    core_->post([](Core& core) { core.load(); });
    // The hook captures weak pointers only, so it keeps neither object alive and does nothing once
    // either is destroyed.
    exitFlush_ =
        ExitFlush::add([weakRuntime = std::weak_ptr<DispatchRuntime>(runtime_),
                        weakCore = std::weak_ptr<Core>(core_)](ExitFlush::Deadline deadline) {
            auto liveRuntime = weakRuntime.lock();
            auto liveCore = weakCore.lock();
            if (liveRuntime && liveCore) {
                writeOutBeforeExit(liveRuntime, liveCore, deadline);
            }
        });
}

void AnalyticsPipeline::writeOutBeforeExit(const std::shared_ptr<DispatchRuntime>& runtime,
                                           const std::shared_ptr<Core>& core,
                                           ExitFlush::Deadline deadline) {
    auto written = std::make_shared<DispatchGroup>(runtime->sharedExecutor());
    written->enter();
    // The task is queued behind every call already posted, so those calls are recorded before the
    // journals are synced.
    core->stateQueue()->async([core, written] {
        core->syncJournals();
        written->leave();
    });
    // The deadline is on std::chrono::steady_clock; if it has already passed, nothing is waited
    // for.
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left > std::chrono::steady_clock::duration::zero()) {
        written->wait(std::chrono::duration_cast<Duration>(left));
    }
}

AnalyticsPipeline::~AnalyticsPipeline() {
    // The exit hook is cancelled first, so it cannot run against a Core being closed.
    exitFlush_.cancel();
    core_->stopTimer();
    // From here on no request starts, so the owner may destroy the HTTP client after us.
    core_->uploader().close();
    // A synchronous call: it waits for every task queued ahead, then closes the journals before
    // the destructor returns.
    core_->stateQueue()->sync([core = core_] { core->close(); });
}

void AnalyticsPipeline::initialize(const AnalyticsClientOptions& options) {
    // The options are copied into the task because it runs later on the state queue.
    core_->post([options](Core& core) { core.initialize(options); });
}

void AnalyticsPipeline::setLoggingEnabled(bool enabled) {
    core_->setLoggingEnabled(enabled);
}

void AnalyticsPipeline::track(const std::string& event, const ValueMap& properties) {
    // Both times are taken on the caller's thread, so a delay on the queue does not shift the
    // event's time or its duration.
    const WallTime wall = runtime_->clock().wallNow();
    const TimePoint at = runtime_->now();
    core_->post([event, properties, wall, at](Core& core) {
        core.recordEvent(event, properties, wall, at);
    });
}

void AnalyticsPipeline::time(const std::string& event) {
    const TimePoint at = runtime_->now();
    core_->post([event, at](Core& core) { core.startTiming(event, at); });
}

std::string AnalyticsPipeline::distinctId() const {
    return core_->distinctId();
}

void AnalyticsPipeline::createAlias(const std::string& alias, const std::string& distinctId) {
    const auto& sanitizer = core_->sanitizer();
    // Sanitised on the caller's thread, so the mirror and the queued work see the same ids.
    std::string newId = sanitizer.sanitizeName(alias);
    std::string original = sanitizer.sanitizeName(distinctId);
    if (newId.empty() || original.empty() || newId == original) {
        ANALYTICS_LOG(*core_, "alias ignored: empty or equal to the id");
        return;
    }
    const WallTime wall = runtime_->clock().wallNow();
    // The mirror is updated now, so distinctId() returns the alias before the queue reaches the
    // task.
    core_->callerIdentified(newId);
    core_->post([newId, original, wall](Core& core) { core.createAlias(newId, original, wall); });
}

void AnalyticsPipeline::identify(const std::string& distinctId) {
    std::string id = core_->sanitizer().sanitizeName(distinctId);
    if (id.empty()) {
        return;
    }
    const WallTime wall = runtime_->clock().wallNow();
    core_->callerIdentified(id);
    core_->post([id, wall](Core& core) { core.identify(id, wall); });
}

void AnalyticsPipeline::registerSuperProperties(const ValueMap& properties) {
    core_->post([properties](Core& core) { core.registerSuperProperties(properties); });
}

void AnalyticsPipeline::setPeopleProperties(const ValueMap& properties) {
    const WallTime wall = runtime_->clock().wallNow();
    core_->post([properties, wall](Core& core) { core.setPeopleProperties(properties, wall); });
}

void AnalyticsPipeline::flush() {
    // A forced drain, so it cuts a back-off short.
    core_->post([](Core& core) { core.requestDrain(true, {}); });
}

bool AnalyticsPipeline::shutdown(Duration timeout) {
    // The timer is stopped first, so no timer drain competes with the shutdown drain.
    core_->stopTimer();
    auto finished = std::make_shared<DispatchGroup>(runtime_->sharedExecutor());
    // Shared with the callback, which may run after this function has returned on timeout.
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    const TimePoint deadline = runtime_->now() + timeout;
    finished->enter();
    core_->post([finished, delivered, deadline](Core& core) {
        core.beginShutdown(deadline, [finished, delivered](bool ok) {
            delivered->store(ok);
            finished->leave();
        });
    });
    // False on timeout, even if the drain finishes later.
    return finished->wait(timeout) && delivered->load();
}

}  // namespace tovalo
