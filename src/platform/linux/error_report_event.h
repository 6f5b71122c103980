#pragma once

// The stored form of an error report event: the single line of JSON the spool keeps.

#include <string>

#include "platform/error_report_event.h"
#include "telemetry/error_report_sanitizer.h"

namespace tovalo {

// The event as one line of JSON. Every caller-supplied string is made valid UTF-8 and bounded,
// non-finite numbers become null and the whole stays within the sanitiser's limits.
std::string serializeErrorReportEvent(const ErrorReportEvent& event,
                                      const ErrorReportSanitizer::Limits& limits = {});

}  // namespace tovalo
