/*
 * Adapts the error-report format port to the JSON helpers. Events are serialized with default
 * sanitiser limits, and a stored line is turned back into an upload envelope.
 */
#include "platform/linux/json_error_report_format.h"

#include "platform/linux/error_report_envelope_json.h"
#include "platform/linux/error_report_event.h"

namespace tovalo {

std::string JsonErrorReportFormat::storedForm(const ErrorReportEvent& event) const {
    return serializeErrorReportEvent(event);
}

std::optional<ErrorReportEnvelope> JsonErrorReportFormat::envelope(std::string_view storedEvent,
                                                                   std::string_view dsn,
                                                                   WallTime sentAt) const {
    return makeErrorReportEnvelope(storedEvent, dsn, sentAt);
}

}  // namespace tovalo
