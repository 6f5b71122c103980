#pragma once

// The analytics record queue over a journal, taking only records that decode to maps.

#include <cstddef>
#include <memory>

#include "platform/journal_file.h"
#include "platform/value_text_codec.h"
#include "telemetry/analytics_event_queue.h"

namespace tovalo {

// In memory only without a journal. Touches no file until load().
std::unique_ptr<AnalyticsEventQueue> makeAnalyticsRecordQueue(
    std::unique_ptr<JournalFile> journal, std::size_t capacity,
    std::shared_ptr<const ValueTextCodec> codec);

}  // namespace tovalo
