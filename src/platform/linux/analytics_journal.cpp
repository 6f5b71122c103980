#include "platform/linux/analytics_journal.h"

#include <string_view>

#include "platform/linux/analytics_json.h"
#include "platform/linux/file_journal.h"

namespace tovalo {

std::unique_ptr<AnalyticsEventQueue> makeAnalyticsJournal(const std::string& path,
                                                          std::size_t capacity) {
    std::unique_ptr<JournalFile> journal;
    if (!path.empty()) {
        journal = std::make_unique<FileJournal>(path);
    }
    return std::make_unique<AnalyticsEventQueue>(std::move(journal), capacity,
                                                 [](std::string_view json) {
                                                     const auto value = AnalyticsJson::parse(json);
                                                     return value && value->isMap();
                                                 });
}

}  // namespace tovalo
