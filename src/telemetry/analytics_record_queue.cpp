/*
 * Builds an event queue over the journal and capacity that accepts a record only if the codec
 * decodes it to a map.
 */
#include "telemetry/analytics_record_queue.h"

#include <string_view>
#include <utility>

namespace tovalo {

std::unique_ptr<AnalyticsEventQueue> makeAnalyticsRecordQueue(
    std::unique_ptr<JournalFile> journal, std::size_t capacity,
    std::shared_ptr<const ValueTextCodec> codec) {
    return std::make_unique<AnalyticsEventQueue>(std::move(journal), capacity,
                                                 [codec = std::move(codec)](std::string_view text) {
                                                     const auto value = codec->decode(text);
                                                     // A failed decode and a non-map value both reject
                                                     // the record.
                                                     return value && value->isMap();
                                                 });
}

}  // namespace tovalo
