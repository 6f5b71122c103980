/*
 * Wires ErrorReportingPipeline to Linux ports and forwards each client call to it unchanged. The
 * spool storage, JSON format, machine details and crash recorder are created from one spool
 * directory path.
 */
#include "platform/linux/linux_error_reporting_client.h"

#include <utility>

#include "platform/linux/file_spool_directory.h"
#include "platform/linux/json_error_report_format.h"
#include "platform/linux/linux_crash_recorder.h"
#include "platform/linux/linux_machine_details.h"

namespace tovalo {

namespace {

// The same folder path goes to the spool and to the crash recorder, so crash records are written
// next to the spooled reports.
ErrorReportingPipeline::Ports linuxPorts(const std::string& spoolDirectory) {
    ErrorReportingPipeline::Ports ports;
    ports.spoolDirectory = std::make_shared<FileSpoolDirectory>(spoolDirectory);
    ports.format = std::make_shared<JsonErrorReportFormat>();
    ports.machine = std::make_shared<LinuxMachineDetails>();
    ports.crashRecorder = std::make_shared<LinuxCrashRecorder>(spoolDirectory);
    return ports;
}

}  // namespace

// Gives nullopt when there is no state home. For example, a state home of "/home/u/.local/state"
// yields "/home/u/.local/state/tovalo/error-reports".
std::optional<std::string> LinuxErrorReportingClient::defaultSpoolDirectory(const XdgPaths& paths) {
    const auto state = paths.stateHome();
    if (!state) {
        return std::nullopt;
    }
    return *state + "/tovalo/error-reports";
}

LinuxErrorReportingClient::LinuxErrorReportingClient(std::shared_ptr<DispatchRuntime> runtime,
                                                     HttpClient& http, const Config& config)
    // `config` is copied, not moved: the ports read it in the same argument list.
    : pipeline_(std::move(runtime), http, linuxPorts(config.spoolDirectory), config) {}

void LinuxErrorReportingClient::start(const ErrorReportingOptions& options) {
    pipeline_.start(options);
}

void LinuxErrorReportingClient::setUser(const ReportUser& user) {
    pipeline_.setUser(user);
}

void LinuxErrorReportingClient::captureError(const Error& error,
                                             const ScopeConfiguration& configure) {
    pipeline_.captureError(error, configure);
}

void LinuxErrorReportingClient::captureMessage(const std::string& message,
                                               const ScopeConfiguration& configure) {
    pipeline_.captureMessage(message, configure);
}

}  // namespace tovalo
