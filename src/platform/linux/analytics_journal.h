#pragma once

// The analytics client's record queue kept in a journal file on the local disk, taking only
// records that are JSON objects.

#include <cstddef>
#include <memory>
#include <string>

#include "telemetry/analytics_event_queue.h"

namespace tovalo {

// In memory only when `path` is empty. Touches no file until load().
std::unique_ptr<AnalyticsEventQueue> makeAnalyticsJournal(const std::string& path,
                                                          std::size_t capacity);

}  // namespace tovalo
