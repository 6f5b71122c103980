#pragma once

// The error reporting client of the Linux build: the ErrorReportingPipeline over a spool folder
// of POSIX files, JSON report forms, uname()/os-release contexts and the crash signal handler.
// See telemetry/error_reporting_pipeline.h for how reports travel and what survives the
// process's end.
//
// Owned by the composition root for the life of the process; every call is safe from any
// thread. The HTTP client must outlive this client and the work it queued.

#include <memory>
#include <optional>
#include <string>

#include "platform/posix/xdg_paths.h"
#include "telemetry/error_reporting_pipeline.h"

namespace tovalo {

class LinuxErrorReportingClient final : public ErrorReportingClient {
  public:
    // `spoolDirectory` holds pending reports and crash records; see defaultSpoolDirectory().
    using Config = ErrorReportingPipeline::Config;

    // "$XDG_STATE_HOME/tovalo/error-reports"; nullopt when no home directory is known.
    static std::optional<std::string> defaultSpoolDirectory(const XdgPaths& paths);

    LinuxErrorReportingClient(std::shared_ptr<DispatchRuntime> runtime, HttpClient& http,
                              const Config& config);

    void start(const ErrorReportingOptions& options) override;
    void setUser(const ReportUser& user) override;
    void captureError(const Error& error, const ScopeConfiguration& configure) override;
    void captureMessage(const std::string& message, const ScopeConfiguration& configure) override;

    bool isEnabled() const { return pipeline_.isEnabled(); }
    bool isSending() const { return pipeline_.isSending(); }
    std::size_t droppedCaptureCount() const { return pipeline_.droppedCaptureCount(); }
    std::string crashRecordPath() const { return pipeline_.crashRecordPath(); }
    ErrorReportSpool& spool() const { return pipeline_.spool(); }

  private:
    ErrorReportingPipeline pipeline_;
};

}  // namespace tovalo
