#include "base/backoff.h"

#include <algorithm>

namespace tovalo {

Duration backoffDelay(int failures, Duration initial, Duration maximum) {
    Duration delay = initial;
    // Stops doubling at the ceiling, so no count of failures can overflow the delay.
    for (int i = 1; i < failures && delay < maximum; ++i) {
        delay *= 2;
    }
    return std::min(delay, maximum);
}

}  // namespace tovalo
