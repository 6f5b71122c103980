/*
 * Builds the analytics record queue, backed by a journal file when a path is given and kept in
 * memory when the path is empty, with records stored and sent as JSON.
 */
#include "platform/linux/analytics_journal.h"

#include "platform/linux/analytics_json.h"
#include "platform/linux/file_journal.h"
#include "telemetry/analytics_record_queue.h"

namespace tovalo {

std::unique_ptr<AnalyticsEventQueue> makeAnalyticsJournal(const std::string& path,
                                                          std::size_t capacity) {
    std::unique_ptr<JournalFile> journal;
    // An empty path leaves the journal null for the queue factory.
    if (!path.empty()) {
        journal = std::make_unique<FileJournal>(path);
    }
    return makeAnalyticsRecordQueue(std::move(journal), capacity,
                                    std::make_shared<AnalyticsJsonCodec>());
}

}  // namespace tovalo
