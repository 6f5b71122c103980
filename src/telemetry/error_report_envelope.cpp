#include "telemetry/error_report_envelope.h"

namespace tovalo {

// Builds the auth header value from a public key and the fixed client name.
std::string errorReportAuthValue(std::string_view publicKey) {
    std::string value = "key=";
    value += publicKey;
    value += ", client=";
    value += kErrorReportClientName;
    return value;
}

}  // namespace tovalo
