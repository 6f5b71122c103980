#pragma once

// Exponential back-off for retrying after failures.

#include "base/clock.h"

namespace tovalo {

// The wait after `failures` failures in a row: `initial` after the first (or none yet), doubling
// with each further one, never more than `maximum`.
Duration backoffDelay(int failures, Duration initial, Duration maximum);

}  // namespace tovalo
