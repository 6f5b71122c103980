#pragma once

// The text forms of an error report as JSON: the stored event (error_report_event.h) and its
// upload form (error_report_envelope_json.h).

#include "platform/error_report_format.h"

namespace tovalo {

class JsonErrorReportFormat final : public ErrorReportFormat {
  public:
    std::string storedForm(const ErrorReportEvent& event) const override;
    std::optional<ErrorReportEnvelope> envelope(std::string_view storedEvent, std::string_view dsn,
                                                WallTime sentAt) const override;
};

}  // namespace tovalo
