#pragma once

// One error report as the error-reporting pipeline builds it: what happened (a message, an
// error, or a crash), when, how severe, and the scope it happened in. It is stored and sent in
// the form the ErrorReportFormat port gives it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/value.h"
#include "platform/error_reporting_client.h"

namespace tovalo {

struct ErrorReportException {
    std::string type;   // an error's domain; a crash's signal name
    std::string value;  // an error's description; a crash's summary
    std::optional<std::int64_t> code;
    // False for crashes: nothing in the program saw them coming.
    bool handled = true;
    // How it was caught when not by a capture call, e.g. "signal".
    std::optional<std::string> mechanism;
    // The call stack, innermost frame first, as symbolised text.
    std::vector<std::string> frames;
};

struct ErrorReportEvent {
    std::string eventId;  // 32 lower-case hexadecimal digits
    WallTime timestamp;
    ReportLevel level = ReportLevel::error;
    std::string environment;  // left out when empty
    std::string release;      // left out when empty
    std::optional<ReportUser> user;
    ReportTags tags;
    ValueMap extras;
    std::optional<std::string> message;
    std::optional<ErrorReportException> exception;
    // Facts about the machine, e.g. {"os": {"name": "Linux", ...}}.
    ValueMap contexts;
};

// A fresh random event identifier: a version 4 UUID as 32 lower-case hex digits, no dashes.
std::string newErrorReportEventId();

}  // namespace tovalo
