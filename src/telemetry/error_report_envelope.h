#pragma once

// The upload form of one stored error report and the headers every upload carries. The body is
// three lines of JSON separated by line breaks: an envelope header {event_id, dsn, sent_at}, an
// item header {type: "event", length} and the event itself; the backend builds it
// (the ErrorReportFormat port).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "platform/error_report_format.h"

namespace tovalo {

inline constexpr std::string_view kErrorReportContentType = "application/x-tovalo-envelope";
inline constexpr std::string_view kErrorReportAuthHeader = "X-Tovalo-Auth";
inline constexpr std::string_view kErrorReportClientName = "tovalo-native/1.0";

// Wraps a stored event for sending at the given time; nullopt for a corrupt report that can
// never be sent.
using ErrorReportEnvelopeMaker =
    std::function<std::optional<ErrorReportEnvelope>(std::string_view storedEvent, WallTime)>;

// "key=<public key>, client=tovalo-native/1.0"
std::string errorReportAuthValue(std::string_view publicKey);

}  // namespace tovalo
