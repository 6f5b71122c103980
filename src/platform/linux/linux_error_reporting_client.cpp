#include "platform/linux/linux_error_reporting_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "base/debug_log.h"
#include "platform/linux/crash_record.h"
#include "platform/linux/crash_signal_handler.h"
#include "platform/linux/error_report_envelope_json.h"
#include "platform/linux/error_report_event.h"
#include "platform/linux/file_spool_directory.h"
#include "platform/posix/atomic_file.h"
#include "telemetry/bounded_queue.h"
#include "telemetry/error_report_uploader.h"
#include "telemetry/exit_flush.h"
#include "telemetry/reporting_dsn.h"

namespace tovalo {

namespace {

constexpr std::string_view kCrashRecordPrefix = "crash-";
constexpr std::string_view kCrashRecordSuffix = ".record";
// A crash record holds a few hundred frames at most; anything larger is not one.
constexpr std::size_t kMaxCrashRecordBytes = 1024 * 1024;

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

// Crash records are read without blocking: a FIFO in the spool must not hang the start.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    auto result = readWholeFile(path, limit);
    if (result.status != FileReadStatus::read) {
        return std::nullopt;
    }
    return std::move(result.contents);
}

// PRETTY_NAME from os-release, e.g. "Debian GNU/Linux 12 (bookworm)"; empty when unknown.
std::string distributionName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("PRETTY_NAME=")) {
                std::string value = line.substr(12);
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front()) {
                    value = value.substr(1, value.size() - 2);
                }
                return value;
            }
        }
    }
    return {};
}

// Facts about the machine that help to read a report; nothing that identifies the user.
ValueMap machineContexts() {
    ValueMap os;
    ValueMap device;
    utsname names{};
    if (::uname(&names) == 0) {
        os.emplace("name", std::string(names.sysname));
        os.emplace("kernel_version", std::string(names.release));
        device.emplace("arch", std::string(names.machine));
    }
    if (auto distribution = distributionName(); !distribution.empty()) {
        os.emplace("distribution", std::move(distribution));
    }
    ValueMap contexts;
    contexts.emplace("os", std::move(os));
    if (!device.empty()) {
        contexts.emplace("device", std::move(device));
    }
    return contexts;
}

std::string randomSuffix() {
    return newErrorReportEventId().substr(0, 8);
}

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

struct LinuxErrorReportingClient::Core : std::enable_shared_from_this<Core> {
    Core(std::shared_ptr<DispatchRuntime> rt, HttpClient& h, Config c)
        : runtime(std::move(rt)),
          http(h),
          config(std::move(c)),
          spoolQueue(runtime->makeSerialQueue("tovalo.error-reporting")),
          uploadQueue(runtime->makeSerialQueue("tovalo.error-reporting.upload")),
          spool(std::make_shared<ErrorReportSpool>(
              std::make_shared<FileSpoolDirectory>(config.spoolDirectory), config.spoolLimits)),
          pending(config.maxQueuedCaptures) {}

    const std::shared_ptr<DispatchRuntime> runtime;
    HttpClient& http;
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
        ValueMap machine = machineContexts();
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
            upload.makeEnvelope = [dsn = options.dsn](std::string_view stored, WallTime sentAt) {
                return makeErrorReportEnvelope(stored, dsn, sentAt);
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
        if (options.enableCrashHandler) {
            // The handler cannot create folders: make sure the record's folder exists now,
            // before a crash early in a first run could need it.
            std::error_code ignored;
            std::filesystem::create_directories(config.spoolDirectory, ignored);
            const std::string path = config.spoolDirectory + "/" + std::string(kCrashRecordPrefix) +
                                     std::to_string(::getpid()) + "-" + randomSuffix() +
                                     std::string(kCrashRecordSuffix);
            // Another client of this process may own the handler already; then it stays its.
            if (CrashSignalHandler::install(path)) {
                ownsCrashHandler = true;
                crashRecordPath = path;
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
        CrashSignalHandler::setContext(crashContextLine(environment, config.release, current));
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
                spool->add(serializeErrorReportEvent(makeEvent(*item)));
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
        if (last && spool->addBefore(serializeErrorReportEvent(makeEvent(*last)), deadline) &&
            crashHandlerOwned) {
            CrashSignalHandler::noteFatalReportStored();
        }
        for (const auto& item : items) {
            if (!spool->addBefore(serializeErrorReportEvent(makeEvent(item)), deadline)) {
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
        std::vector<std::string> paths;
        if (DIR* stream = ::opendir(config.spoolDirectory.c_str())) {
            while (const dirent* entry = ::readdir(stream)) {
                const std::string_view name = entry->d_name;
                if (name.starts_with(kCrashRecordPrefix) && name.ends_with(kCrashRecordSuffix)) {
                    paths.push_back(config.spoolDirectory + "/" + std::string(name));
                }
            }
            ::closedir(stream);
        }
        std::string ownPath;
        {
            std::lock_guard lock(mutex);
            ownPath = crashRecordPath;
        }
        for (const auto& path : paths) {
            if (path == ownPath) {
                continue;
            }
            const auto text = readSmallFile(path, kMaxCrashRecordBytes);
            if (const auto record = text ? CrashRecord::parse(*text) : std::nullopt) {
                ErrorReportEvent defaults = baseEvent();
                {
                    std::lock_guard lock(mutex);
                    if (user) {
                        defaults.user = *user;
                    }
                }
                SpoolWriteScope writingSpool;
                spool->add(serializeErrorReportEvent(crashReportEvent(*record, defaults)));
            }
            // Converted, or not a record that could ever be: either way it is done with.
            ::unlink(path.c_str());
        }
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
                CrashSignalHandler::uninstall();
                ownsCrashHandler = false;
            }
        }
        stoppedExitFlush.cancel();
        stoppedWatchdog.reset();
        // What the background queue has not written yet would be lost with the process.
        drain();
    }
};

std::optional<std::string> LinuxErrorReportingClient::defaultSpoolDirectory(const XdgPaths& paths) {
    const auto state = paths.stateHome();
    if (!state) {
        return std::nullopt;
    }
    return *state + "/tovalo/error-reports";
}

LinuxErrorReportingClient::LinuxErrorReportingClient(std::shared_ptr<DispatchRuntime> runtime,
                                                     HttpClient& http, Config config)
    : core_(std::make_shared<Core>(std::move(runtime), http, std::move(config))) {}

LinuxErrorReportingClient::~LinuxErrorReportingClient() {
    core_->shutdown();
}

void LinuxErrorReportingClient::start(const ErrorReportingOptions& options) {
    core_->start(options);
}

void LinuxErrorReportingClient::setUser(const ReportUser& user) {
    core_->setUser(user);
}

void LinuxErrorReportingClient::captureError(const Error& error,
                                             const ScopeConfiguration& configure) {
    core_->capture(std::nullopt, error, configure);
}

void LinuxErrorReportingClient::captureMessage(const std::string& message,
                                               const ScopeConfiguration& configure) {
    core_->capture(message, std::nullopt, configure);
}

bool LinuxErrorReportingClient::isEnabled() const {
    return core_->enabled.load(std::memory_order_acquire);
}

bool LinuxErrorReportingClient::isSending() const {
    std::lock_guard lock(core_->mutex);
    return core_->uploader != nullptr;
}

std::size_t LinuxErrorReportingClient::droppedCaptureCount() const {
    std::lock_guard lock(core_->mutex);
    return core_->pending.droppedCount();
}

std::string LinuxErrorReportingClient::crashRecordPath() const {
    std::lock_guard lock(core_->mutex);
    return core_->crashRecordPath;
}

ErrorReportSpool& LinuxErrorReportingClient::spool() const {
    return *core_->spool;
}

}  // namespace tovalo
