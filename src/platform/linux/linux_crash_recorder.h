#pragma once

// Crash records on Linux: the CrashSignalHandler writes "crash-<pid>-<random>.record" into the
// spool folder; at the next start those of earlier runs are read (crash_record.h) and removed.

#include <mutex>
#include <string>

#include "platform/crash_recorder.h"

namespace tovalo {

class LinuxCrashRecorder final : public CrashRecorder {
  public:
    explicit LinuxCrashRecorder(std::string directory);

    bool install() override;
    void uninstall() override;
    std::string recordPath() const override;
    void setScope(const std::string& environment, const std::string& release,
                  const std::optional<ReportUser>& user) override;
    void noteFatalReportStored() override;
    void takeEarlierCrashes(const std::function<ErrorReportEvent()>& defaults,
                            const std::function<void(const ErrorReportEvent&)>& report) override;

  private:
    const std::string directory_;
    mutable std::mutex mutex_;
    std::string recordPath_;
};

}  // namespace tovalo
