#pragma once

// Builds the upload form of a stored error report (telemetry/error_report_envelope.h) with the
// JSON library.

#include <optional>
#include <string_view>

#include "base/clock.h"
#include "telemetry/error_report_envelope.h"

namespace tovalo {

// Wraps a stored event for sending at `sentAt`. nullopt when `storedEvent` is not a JSON
// object with a non-empty string `event_id`: a corrupt spool file that can never be sent.
std::optional<ErrorReportEnvelope> makeErrorReportEnvelope(std::string_view storedEvent,
                                                           std::string_view dsn, WallTime sentAt);

}  // namespace tovalo
