#pragma once

// The error reporting client, composed of the delivery stages. A capture copies the client's
// scope, applies the caller's configuration and hands the report to a bounded in-memory queue; a
// background queue turns it into an event, writes it to the spool and asks the uploader to send
// it, so the calling thread never touches the disk or the network and never waits. Reports
// survive being offline and restarts (the spool), a failed upload is retried with back-off, and
// a report the service refuses for good is dropped. With the crash handler enabled, fatal
// signals leave a crash record (the CrashRecorder port) that becomes a fatal report at the next
// start; with app-hang tracking enabled, a main queue that stops turning for 2 s is reported once
// per hang. Without a valid DSN nothing is sent: reports stay in the spool, within its limits,
// and the HTTP client is never called.
//
// The process may end without destroying the client. A fatal capture (an uncaught exception,
// the process is about to abort) is written to the spool on the caller's thread, with whatever
// still waits in memory, before the call returns; and exit() (a library giving up with exit(1))
// writes what waits in memory through an exit hook. Both give up after a few seconds rather than
// hang a dying process, and take no lock the dying thread may hold.
//
// Every call is safe from any thread. The HTTP client must outlive this client and the work it
// queued. When destroyed, the client writes the reports still in its memory queue to the spool
// and uninstalls the crash recorder it installed.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/dispatch_runtime.h"
#include "platform/crash_recorder.h"
#include "platform/error_report_format.h"
#include "platform/error_reporting_client.h"
#include "platform/http_client.h"
#include "platform/machine_details.h"
#include "platform/spool_directory.h"
#include "telemetry/app_hang_watchdog.h"
#include "telemetry/error_report_spool.h"

namespace tovalo {

class ErrorReportingPipeline final : public ErrorReportingClient {
  public:
    struct Config {
        // Where pending reports and crash records are kept (named in logs).
        std::string spoolDirectory;
        // Replaces the endpoint derived from the DSN (tests, staging); without a DSN nothing
        // is sent anyway.
        std::optional<std::string> endpointOverride;
        // "tovalo@<version>+<build>"
        std::string release;
        ErrorReportSpool::Limits spoolLimits;
        // Captures waiting for the background queue; beyond this the oldest is dropped.
        std::size_t maxQueuedCaptures = 256;
        Duration initialRetryDelay = seconds(5);
        Duration maxRetryDelay = seconds(600);
        AppHangWatchdog::Options appHang;
        // How long a fatal capture may wait for the spool before the process goes on to end,
        // in real time (a dying process has no virtual clock turning).
        std::chrono::milliseconds finalWriteTimeLimit{3000};
    };

    struct Ports {
        std::shared_ptr<SpoolDirectory> spoolDirectory;
        std::shared_ptr<const ErrorReportFormat> format;
        std::shared_ptr<const MachineDetails> machine;
        // Installed when start() enables the crash handler.
        std::shared_ptr<CrashRecorder> crashRecorder;
    };

    ErrorReportingPipeline(std::shared_ptr<DispatchRuntime> runtime, HttpClient& http, Ports ports,
                           Config config);
    ~ErrorReportingPipeline() override;
    ErrorReportingPipeline(const ErrorReportingPipeline&) = delete;
    ErrorReportingPipeline& operator=(const ErrorReportingPipeline&) = delete;

    void start(const ErrorReportingOptions& options) override;
    void setUser(const ReportUser& user) override;
    void captureError(const Error& error, const ScopeConfiguration& configure) override;
    void captureMessage(const std::string& message, const ScopeConfiguration& configure) override;

    // True once started: captures are kept from then on.
    bool isEnabled() const;
    // True when start() found a valid DSN: kept reports are sent.
    bool isSending() const;
    // Captures dropped because the in-memory queue was full.
    std::size_t droppedCaptureCount() const;
    // The file a crash of this process would be recorded in; empty without a crash handler.
    std::string crashRecordPath() const;
    ErrorReportSpool& spool() const;

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace tovalo
