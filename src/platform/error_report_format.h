#pragma once

// Port: the text forms of an error report. The stored form is what the spool keeps, one line a
// report; the upload form wraps a stored report for sending (see
// telemetry/error_report_envelope.h). Stateless; safe to call from any thread, also from a process
// that is ending.

#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "platform/error_report_event.h"

namespace tovalo {

struct ErrorReportEnvelope {
    std::string eventId;
    std::string body;
};

class ErrorReportFormat {
  public:
    virtual ~ErrorReportFormat() = default;
    // The event as one line of text; caller-supplied strings come out valid UTF-8 and bounded.
    virtual std::string storedForm(const ErrorReportEvent& event) const = 0;
    // The upload form of `storedEvent` sent at `sentAt` for `dsn`; nullopt for a stored report
    // that is corrupt and can never be sent.
    virtual std::optional<ErrorReportEnvelope> envelope(std::string_view storedEvent,
                                                        std::string_view dsn,
                                                        WallTime sentAt) const = 0;
};

}  // namespace tovalo
