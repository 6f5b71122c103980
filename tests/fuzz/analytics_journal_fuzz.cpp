// The analytics journal as the next start reads it back: lines of "<crc32> <body>" that a crash,
// a full disk or another program may have cut, damaged or made up. Most lines of the input are
// given a right checksum here, so the fuzzer reaches the body parsing behind it; the journal is
// handed over in pieces of a size the input chooses. The queue keeps within its capacity, holds
// only JSON objects in order, and what it leaves in the journal reads back as the same records.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/hex.h"
#include "fuzz_check.h"
#include "platform/journal_file.h"
#include "platform/linux/analytics_json.h"
#include "telemetry/analytics_event_queue.h"
#include "telemetry/analytics_record_queue.h"

namespace {

class MemoryJournal final : public tovalo::JournalFile {
  public:
    MemoryJournal(std::shared_ptr<std::string> contents, std::size_t pieceSize)
        : contents_(std::move(contents)), pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}

    const std::string& path() const override { return path_; }
    bool prepare() override { return true; }
    ReadResult read(const std::function<void(std::string_view)>& piece) override {
        const std::string_view all = *contents_;
        for (std::size_t at = 0; at < all.size(); at += pieceSize_) {
            piece(all.substr(at, pieceSize_));
        }
        return ReadResult::read;
    }
    bool openForAppend(bool) override { return true; }
    bool append(std::string_view data) override {
        contents_->append(data);
        return true;
    }
    void sync() override {}
    bool truncate() override {
        contents_->clear();
        return true;
    }
    bool replace(std::string_view contents) override {
        contents_->assign(contents);
        return true;
    }
    void close() override {}

  private:
    std::shared_ptr<std::string> contents_;
    std::size_t pieceSize_;
    std::string path_ = "/journal";
};

std::uint32_t crc32(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const char ch : data) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
    }
    return c ^ 0xFFFFFFFFU;
}

std::unique_ptr<tovalo::AnalyticsEventQueue> openQueue(std::shared_ptr<std::string> contents,
                                                       std::size_t pieceSize,
                                                       std::size_t capacity) {
    auto queue = tovalo::makeAnalyticsRecordQueue(
        std::make_unique<MemoryJournal>(std::move(contents), pieceSize), capacity,
        std::make_shared<tovalo::AnalyticsJsonCodec>());
    queue->load();
    return queue;
}

using Records = std::vector<tovalo::AnalyticsEventQueue::Record>;

bool sameRecords(const Records& a, const Records& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.sequence == y.sequence && x.json == y.json;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovalo::fuzz::FuzzInput input(data, size);
    const std::size_t capacity = 1 + input.byte() % 16;
    const std::size_t pieceSize = 1 + input.byte() % 64;

    // Lines starting with '!' are kept as they are; the others get their checksum.
    auto contents = std::make_shared<std::string>();
    std::string_view rest = input.remainder();
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        if (line.starts_with("!")) {
            contents->append(line.substr(1));
        } else {
            contents->append(tovalo::hexNumber(crc32(line), 8) + " ");
            contents->append(line);
        }
        if (newline == std::string_view::npos) {
            break;
        }
        contents->push_back('\n');
        rest.remove_prefix(newline + 1);
    }

    auto queue = openQueue(contents, pieceSize, capacity);
    tovalo::fuzz::check(queue->size() <= capacity, "within the capacity");
    const Records records = queue->peek(capacity);
    tovalo::fuzz::check(records.size() == queue->size(), "peek gives every record");
    for (std::size_t i = 0; i < records.size(); ++i) {
        tovalo::fuzz::check(i == 0 || records[i - 1].sequence < records[i].sequence,
                            "records in order");
        const auto value = tovalo::AnalyticsJson::parse(records[i].json);
        tovalo::fuzz::check(value && value->isMap(), "records are JSON objects");
    }

    // What the queue left in the journal is what the next start finds.
    const Records reread = openQueue(contents, pieceSize, capacity)->peek(capacity);
    tovalo::fuzz::check(sameRecords(reread, records), "the journal reads back the same records");

    queue->append("{\"event\":\"after\"}");
    if (!records.empty()) {
        queue->removeThrough(records.front().sequence);
    }
    queue->sync();
    const Records afterwards = queue->peek(capacity);
    tovalo::fuzz::check(!afterwards.empty() && afterwards.back().json == "{\"event\":\"after\"}",
                        "an appended record is the newest");
    const Records rereadAfterwards = openQueue(contents, pieceSize, capacity)->peek(capacity);
    tovalo::fuzz::check(sameRecords(rereadAfterwards, afterwards),
                        "appends and removals read back the same");
    return 0;
}
