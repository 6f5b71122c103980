#pragma once

// Wall-clock times as UTC text, for reports and file names. Proleptic Gregorian calendar, with
// four-digit years.

#include <string>

#include "base/clock.h"

namespace tovalo {

// ISO 8601 with milliseconds, e.g. "2026-01-01T23:59:59.999Z".
std::string formatUtcIso8601(WallTime time);

// Whole seconds without separators, e.g. "20260101T235959Z": sorts as the times do and fits in
// a file name.
std::string formatUtcCompact(WallTime time);

}  // namespace tovalo
