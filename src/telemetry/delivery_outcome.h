#pragma once

// How a telemetry upload ended, from the service's answer. Both telemetry clients sort every
// answer the same way.

#include "platform/http_client.h"

namespace tovalo {

enum class DeliveryOutcome {
    delivered,   // 2xx: the service has it; forget it
    retryLater,  // no answer, 408, 429 or 5xx: keep it and try again after a back-off
    refused,     // any other status: it will never be accepted; forget it
};

DeliveryOutcome deliveryOutcome(const HttpResponse& response);

}  // namespace tovalo
