/*
 * Maps a response to an outcome: success first, then retryable or refused, as the response itself
 * decides.
 */
#include "telemetry/delivery_outcome.h"

namespace tovalo {

DeliveryOutcome deliveryOutcome(const HttpResponse& response) {
    if (response.isSuccess()) {
        return DeliveryOutcome::delivered;
    }
    return response.isRetryable() ? DeliveryOutcome::retryLater : DeliveryOutcome::refused;
}

}  // namespace tovalo
