#pragma once

// Port: records the fatal signals of this process so that a later run can report them. The
// record of a crash is written by a signal handler; at the next start the records earlier runs
// left become fatal error reports. One recorder may be installed per process. Safe to call from
// any thread.

#include <functional>
#include <optional>
#include <string>

#include "platform/error_report_event.h"
#include "platform/error_reporting_client.h"

namespace tovalo {

class CrashRecorder {
  public:
    virtual ~CrashRecorder() = default;
    // Starts recording this process's crashes; false when another recorder of this process
    // records them already (it stays in charge).
    virtual bool install() = 0;
    // Puts back what install() replaced.
    virtual void uninstall() = 0;
    // Where a crash of this process would be recorded; empty unless installed.
    virtual std::string recordPath() const = 0;
    // The scope a crash of this run is reported with.
    virtual void setScope(const std::string& environment, const std::string& release,
                          const std::optional<ReportUser>& user) = 0;
    // A fatal report of the coming abort is stored: no crash record is needed for it.
    virtual void noteFatalReportStored() = 0;
    // Hands `report` the fatal event of each crash earlier runs recorded, built over
    // `defaults()` (event id, timestamp, environment, release, user the record lacks), and
    // forgets each record once handed over; a record that cannot be read is forgotten too.
    virtual void takeEarlierCrashes(const std::function<ErrorReportEvent()>& defaults,
                                    const std::function<void(const ErrorReportEvent&)>& report) = 0;
};

}  // namespace tovalo
