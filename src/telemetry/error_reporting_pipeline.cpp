#include "telemetry/error_reporting_pipeline.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "base/debug_log.h"
#include "telemetry/bounded_queue.h"
#include "telemetry/error_report_uploader.h"
#include "telemetry/exit_flush.h"
#include "telemetry/reporting_dsn.h"

namespace tovalo {

namespace {

// A capture as the caller's thread hands it over: copies only, no formatting.
struct PendingCapture {
    WallTime time;
    ReportLevel level = ReportLevel::error;
    ReportTags tags;
    ValueMap extras;
    std::optional<std::string> message;
    std::optional<Error> error;
    std::shared_ptr<const ReportUser> user;
};

// Set while this thread writes to the spool. A process that ends in the middle of such a write
// (an exception thrown there) cannot wait for the locks this thread holds.
thread_local bool tWritingSpool = false;

class SpoolWriteScope {
  public:
    SpoolWriteScope() { tWritingSpool = true; }
    ~SpoolWriteScope() { tWritingSpool = false; }
    SpoolWriteScope(const SpoolWriteScope&) = delete;
    SpoolWriteScope& operator=(const SpoolWriteScope&) = delete;
};

using Deadline = std::chrono::steady_clock::time_point;

}  // namespace

struct ErrorReportingPipeline::Core : std::enable_shared_from_this<Core> {
    Core(std::shared_ptr<DispatchRuntime> rt, HttpClient& h, Ports p, Config c)
        : runtime(std::move(rt)),
          http(h),
          ports(std::move(p)),
          config(std::move(c)),
          spoolQueue(runtime->makeSerialQueue("tovalo.error-reporting")),
          uploadQueue(runtime->makeSerialQueue("tovalo.error-reporting.upload")),
          spool(std::make_shared<ErrorReportSpool>(ports.spoolDirectory, config.spoolLimits)),
          pending(config.maxQueuedCaptures) {}

    const std::shared_ptr<DispatchRuntime> runtime;
    HttpClient& http;
    const Ports ports;
    const Config config;
    // Builds events and writes them; kept apart from uploads, which may wait on the network.
    const std::shared_ptr<DispatchQueue> spoolQueue;
    const std::shared_ptr<DispatchQueue> uploadQueue;
    const std::shared_ptr<ErrorReportSpool> spool;

    std::atomic<bool> enabled{false};

    // Timed, like every lock the final write takes: a process ending while a thread holds one
    // must still end.
    mutable std::timed_mutex mutex;
    bool started = false;
    bool debug = false;
    ReportScope scope;
    std::shared_ptr<const ReportUser> user;
    std::shared_ptr<ErrorReportUploader> uploader;
    std::unique_ptr<AppHangWatchdog> watchdog;
    std::string crashRecordPath;
    bool ownsCrashHandler = false;
    BoundedQueue<PendingCapture> pending;
    bool drainQueued = false;
    ExitFlush::Registration exitFlush;

    // Set by start() before `enabled` and never changed afterwards, so read without the lock.
    std::string environment;
    ValueMap contexts;

    // Held by whoever moves a capture from memory to the spool, so the final write of an ending
    // process waits for a report that is in someone's hands, not yet on disk.
    std::timed_mutex writeMutex;

    void start(const ErrorReportingOptions& options) {
        const auto dsn = ReportingDsn::parse(options.dsn);
        ValueMap machine = ports.machine->reportContexts();
        std::lock_guard lock(mutex);
        if (started) {
            return;
        }
        started = true;
        debug = options.debug;
        environment = options.environment;
        contexts = std::move(machine);
        if (dsn) {
            ErrorReportUploader::Options upload;
            upload.endpoint = config.endpointOverride.value_or(dsn->envelopeEndpoint());
            upload.makeEnvelope = [format = ports.format, dsn = options.dsn](
                                      std::string_view stored, WallTime sentAt) {
                return format->envelope(stored, dsn, sentAt);
            };
            upload.publicKey = dsn->publicKey;
            upload.initialBackoff = config.initialRetryDelay;
            upload.maxBackoff = config.maxRetryDelay;
            upload.debugLog = options.debug;
            uploader = std::make_shared<ErrorReportUploader>(uploadQueue, http, spool,
                                                             runtime->clock(), std::move(upload));
        } else {
            // Nowhere to send to: reports stay in the spool, within its limits, and this
            // client never touches the network.
            TOVALO_DEBUG_LOG("ErrorReporting", "no reporting DSN: reports stay on this machine",
                             {{"spool", config.spoolDirectory}});
        }
        if (options.enableCrashHandler && ports.crashRecorder) {
            // Another client of this process may own the handler already; then it stays its.
            if (ports.crashRecorder->install()) {
                ownsCrashHandler = true;
                crashRecordPath = ports.crashRecorder->recordPath();
                updateCrashContextLocked();
            }
        }
        if (options.enableAppHangTracking) {
            watchdog = std::make_unique<AppHangWatchdog>(
                runtime,
                [weak = weak_from_this()](Duration) {
                    if (auto self = weak.lock()) {
                        self->reportHang();
                    }
                },
                config.appHang);
        }
        if (debug) {
            TOVALO_DEBUG_LOG("ErrorReporting", "started",
                             {{"spool", config.spoolDirectory},
                              {"crash_handler", ownsCrashHandler},
                              {"app_hang_tracking", watchdog != nullptr}});
        }
        // exit() skips every destructor: what is still in memory then is written by this.
        exitFlush = ExitFlush::add([weak = weak_from_this()](ExitFlush::Deadline deadline) {
            if (auto self = weak.lock()) {
                self->writeBeforeExit(std::nullopt, deadline);
            }
        });
        enabled.store(true, std::memory_order_release);
        spoolQueue->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->convertCrashRecords();
                self->scheduleUpload();
            }
        });
    }

    void setUser(const ReportUser& newUser) {
        std::lock_guard lock(mutex);
        user = std::make_shared<const ReportUser>(newUser);
        if (ownsCrashHandler) {
            updateCrashContextLocked();
        }
    }

    // The scope a crash of this run should be reported with.
    void updateCrashContextLocked() {
        std::optional<ReportUser> current;
        if (user) {
            current = *user;
        }
        ports.crashRecorder->setScope(environment, config.release, current);
    }

    void capture(std::optional<std::string> message, std::optional<Error> error,
                 const ScopeConfiguration& configure) {
        if (!enabled.load(std::memory_order_acquire)) {
            return;
        }
        ReportScope reportScope;
        std::shared_ptr<const ReportUser> reportUser;
        {
            // Bounded: an uncaught exception may have left this thread holding the lock. The
            // report then goes out without the client's scope and user.
            const auto lock = ExitFlush::lockBefore(
                mutex, std::chrono::steady_clock::now() + config.finalWriteTimeLimit);
            if (lock.owns_lock()) {
                reportScope = scope;
                reportUser = user;
            }
        }
        if (configure) {
            try {
                configure(reportScope);
            } catch (...) {
                // The caller's configuration failed half-way; the report goes out as it stands.
            }
        }
        PendingCapture item;
        item.time = runtime->clock().wallNow();
        item.level = reportScope.level();
        item.tags = reportScope.tags();
        item.extras = reportScope.extras();
        item.message = std::move(message);
        item.error = std::move(error);
        item.user = std::move(reportUser);
        if (item.level == ReportLevel::fatal) {
            // The process is about to end (an uncaught exception): store the report now, on
            // this thread, before whatever ends the process runs.
            writeBeforeExit(std::move(item),
                            std::chrono::steady_clock::now() + config.finalWriteTimeLimit);
            // Should the process live on after all, the report goes out as usual.
            spoolQueue->async([weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->scheduleUpload();
                }
            });
            return;
        }
        enqueue(std::move(item));
    }

    void enqueue(PendingCapture item) {
        {
            std::lock_guard lock(mutex);
            pending.push(std::move(item));
            if (drainQueued) {
                return;
            }
            drainQueued = true;
        }
        spoolQueue->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->drain();
            }
        });
    }

    void reportHang() {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(config.appHang.threshold);
        capture("App hanging for at least " + std::to_string(ms.count()) + " ms", std::nullopt,
                [](ReportScope& hangScope) {
                    hangScope.setLevel(ReportLevel::error);
                    hangScope.setTags({{"type", "app_hang"}});
                });
    }

    // The oldest capture waiting in memory; none when all are written.
    std::optional<PendingCapture> takeNextPending() {
        std::lock_guard lock(mutex);
        auto item = pending.pop();
        if (!item) {
            drainQueued = false;
        }
        return item;
    }

    // One capture at a time, each taken from memory only while it is being written, so that
    // at any moment a capture is either waiting in memory or on its way under `writeMutex`.
    void drain() {
        {
            SpoolWriteScope writingSpool;
            for (;;) {
                std::lock_guard writing(writeMutex);
                std::optional<PendingCapture> item = takeNextPending();
                if (!item) {
                    break;
                }
                spool->add(ports.format->storedForm(makeEvent(*item)));
            }
        }
        scheduleUpload();
    }

    // For a process that is ending: writes `last` (the fatal report, first, as it matters most)
    // and then what still waits in memory, on the calling thread, giving up at `deadline`. A
    // fatal report that reached the disk stands for the abort that follows: the crash handler
    // leaves no second record of it.
    void writeBeforeExit(std::optional<PendingCapture> last, Deadline deadline) {
        if (tWritingSpool) {
            return;  // this thread was cut short inside the spool: the crash record stands in
        }
        const auto writing = ExitFlush::lockBefore(writeMutex, deadline);
        if (!writing.owns_lock()) {
            return;
        }
        std::deque<PendingCapture> items;
        bool crashHandlerOwned = false;
        {
            const auto lock = ExitFlush::lockBefore(mutex, deadline);
            if (!lock.owns_lock()) {
                return;
            }
            items = pending.takeAll();
            crashHandlerOwned = ownsCrashHandler;
        }
        SpoolWriteScope writingSpool;
        if (last && spool->addBefore(ports.format->storedForm(makeEvent(*last)), deadline) &&
            crashHandlerOwned) {
            ports.crashRecorder->noteFatalReportStored();
        }
        for (const auto& item : items) {
            if (!spool->addBefore(ports.format->storedForm(makeEvent(item)), deadline)) {
                break;
            }
        }
    }

    void scheduleUpload() {
        std::shared_ptr<ErrorReportUploader> current;
        {
            std::lock_guard lock(mutex);
            current = uploader;
        }
        if (current) {
            current->schedule();
        }
    }

    // Fields every event of this run shares. Takes no lock: the final write of an ending
    // process builds events too.
    ErrorReportEvent baseEvent() const {
        ErrorReportEvent event;
        event.eventId = newErrorReportEventId();
        event.timestamp = runtime->clock().wallNow();
        event.release = config.release;
        event.environment = environment;
        event.contexts = contexts;
        return event;
    }

    ErrorReportEvent makeEvent(const PendingCapture& item) const {
        ErrorReportEvent event = baseEvent();
        event.timestamp = item.time;
        event.level = item.level;
        if (item.user) {
            event.user = *item.user;
        }
        event.tags = item.tags;
        event.extras = item.extras;
        event.message = item.message;
        if (item.error) {
            ErrorReportException exception;
            exception.type = item.error->domain;
            exception.value = item.error->description;
            exception.code = item.error->code;
            event.exception = std::move(exception);
        }
        return event;
    }

    // Turns the crash records that earlier runs left behind into fatal reports.
    void convertCrashRecords() {
        spool->list();  // creates the directory on a first run, so a crash record can be written
        if (!ports.crashRecorder) {
            return;
        }
        ports.crashRecorder->takeEarlierCrashes(
            [this] {
                ErrorReportEvent defaults = baseEvent();
                std::lock_guard lock(mutex);
                if (user) {
                    defaults.user = *user;
                }
                return defaults;
            },
            [this](const ErrorReportEvent& event) {
                SpoolWriteScope writingSpool;
                spool->add(ports.format->storedForm(event));
            });
    }

    void shutdown() {
        std::unique_ptr<AppHangWatchdog> stoppedWatchdog;
        std::shared_ptr<ErrorReportUploader> stoppedUploader;
        ExitFlush::Registration stoppedExitFlush;
        {
            std::lock_guard lock(mutex);
            enabled.store(false, std::memory_order_release);
            stoppedWatchdog = std::move(watchdog);
            stoppedUploader = std::move(uploader);
            stoppedExitFlush = std::move(exitFlush);
            if (ownsCrashHandler) {
                ports.crashRecorder->uninstall();
                ownsCrashHandler = false;
            }
        }
        stoppedExitFlush.cancel();
        stoppedWatchdog.reset();
        // What the background queue has not written yet would be lost with the process.
        drain();
    }
};

ErrorReportingPipeline::ErrorReportingPipeline(std::shared_ptr<DispatchRuntime> runtime,
                                               HttpClient& http, Ports ports, Config config)
    : core_(std::make_shared<Core>(std::move(runtime), http, std::move(ports), std::move(config))) {
}

ErrorReportingPipeline::~ErrorReportingPipeline() {
    core_->shutdown();
}

void ErrorReportingPipeline::start(const ErrorReportingOptions& options) {
    core_->start(options);
}

void ErrorReportingPipeline::setUser(const ReportUser& user) {
    core_->setUser(user);
}

void ErrorReportingPipeline::captureError(const Error& error, const ScopeConfiguration& configure) {
    core_->capture(std::nullopt, error, configure);
}

void ErrorReportingPipeline::captureMessage(const std::string& message,
                                            const ScopeConfiguration& configure) {
    core_->capture(message, std::nullopt, configure);
}

bool ErrorReportingPipeline::isEnabled() const {
    return core_->enabled.load(std::memory_order_acquire);
}

bool ErrorReportingPipeline::isSending() const {
    std::lock_guard lock(core_->mutex);
    return core_->uploader != nullptr;
}

std::size_t ErrorReportingPipeline::droppedCaptureCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->pending.droppedCount();
}

std::string ErrorReportingPipeline::crashRecordPath() const {
    std::lock_guard lock(core_->mutex);
    return core_->crashRecordPath;
}

ErrorReportSpool& ErrorReportingPipeline::spool() const {
    return *core_->spool;
}

}  // namespace tovalo
