/*
 * Holds the queue in memory as a deque of records and mirrors it into the journal as checksummed
 * lines. load reads the journal back, drops damaged lines, applies removal markers, and then
 * either reopens the file for appending or rewrites it whole. append and removeThrough change the
 * deque first and the journal second: they append a record line or a removal marker, truncate the
 * file once the queue is empty, and rewrite it once the dead bytes exceed both a floor and the
 * live bytes. While persistent_ is false, every change goes through rewrite instead of appending.
 */
#include "telemetry/analytics_event_queue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "base/hex.h"

namespace tovalo {

namespace {

// A journal line is "<crc32, 8 hex digits> <body>\n", the checksum taken over the body.
// Bodies: "R <sequence> <json>" for a record, "D <sequence>" for "removed up to here".
constexpr char kRecordKind = 'R';
// A marker carries no payload, so its line is only the checksum, this kind and a sequence.
constexpr char kRemovedKind = 'D';
// Records are a few kilobytes at most; a longer line is damage, not data.
constexpr std::size_t kMaxLineBytes = 1024 * 1024;
// Below this much dead journal, appending a marker is cheaper than compacting.
constexpr std::size_t kCompactionFloor = 64 * 1024;

// Precomputes, for each byte value, the eight shift-and-xor steps of the checksum at compile time,
// so crc32 handles one input byte with a single table lookup.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

// The register starts with all 32 bits set and is inverted before it is returned.
std::uint32_t crc32(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const char ch : data) {
        c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFFU] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

// formatLine('D', 7, {}) gives the checksum of "D 7", a space, "D 7" and a newline; an empty
// payload adds no trailing space, and parseLine requires exactly that of markers.
std::string formatLine(char kind, std::uint64_t sequence, std::string_view payload) {
    std::string body(1, kind);
    body += ' ';
    body += std::to_string(sequence);
    if (!payload.empty()) {
        body += ' ';
        body += payload;
    }
    std::string line = hexNumber(crc32(body), 8);
    line += ' ';
    line += body;
    line += '\n';
    return line;
}

// For sequence 42 and 100 bytes of JSON: 9 + 2 + 2 + 1 + 100 + 1 = 115, the length formatLine
// produces for that record.
std::size_t recordLineSize(const AnalyticsEventQueue::Record& record) {
    // Checksum and spaces, kind, sequence digits, JSON, newline.
    return 9 + 2 + std::to_string(record.sequence).size() + 1 + record.json.size() + 1;
}

struct ParsedLine {
    char kind = 0;
    std::uint64_t sequence = 0;
    std::string_view payload;
};

// nullopt for a line that is torn, damaged or not ours. `line` has no newline.
std::optional<ParsedLine> parseLine(std::string_view line,
                                    const AnalyticsEventQueue::RecordCheck& isRecord) {
    // 12 is the shortest valid line, a marker: 8 hex digits, a space, the kind, a space and one
    // digit.
    if (line.size() < 12 || line[8] != ' ') {
        return std::nullopt;
    }
    std::uint32_t crc = 0;
    // from_chars must consume all 8 characters, so a shorter run of hex digits rejects the line.
    const auto [crcEnd, crcError] = std::from_chars(line.data(), line.data() + 8, crc, 16);
    if (crcError != std::errc() || crcEnd != line.data() + 8) {
        return std::nullopt;
    }
    const std::string_view body = line.substr(9);
    // Because the line has at least 12 characters, the body has at least 3, so body[1] exists.
    if (crc32(body) != crc || body[1] != ' ') {
        return std::nullopt;
    }
    ParsedLine parsed;
    parsed.kind = body[0];
    const char* digits = body.data() + 2;
    const char* end = body.data() + body.size();
    const auto [seqEnd, seqError] = std::from_chars(digits, end, parsed.sequence);
    // Sequence 0 is refused because sequences start at 1, and 0 means "none" in removedThrough,
    // droppedThrough and removeThrough.
    if (seqError != std::errc() || seqEnd == digits || parsed.sequence == 0) {
        return std::nullopt;
    }
    if (parsed.kind == kRemovedKind) {
        // A marker must end right after its digits.
        return seqEnd == end ? std::optional(parsed) : std::nullopt;
    }
    // A record needs a space after its digits, and the rest must pass isRecord.
    if (parsed.kind != kRecordKind || seqEnd == end || *seqEnd != ' ') {
        return std::nullopt;
    }
    parsed.payload = std::string_view(seqEnd + 1, static_cast<std::size_t>(end - seqEnd - 1));
    if (!isRecord(parsed.payload)) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

// A capacity of 0 is raised to 1.
AnalyticsEventQueue::AnalyticsEventQueue(std::unique_ptr<JournalFile> journal, std::size_t capacity,
                                         RecordCheck isRecord)
    : journal_(std::move(journal)),
      capacity_(std::max<std::size_t>(capacity, 1)),
      isRecord_(std::move(isRecord)) {}

AnalyticsEventQueue::~AnalyticsEventQueue() {
    closeJournal();
}

const std::string& AnalyticsEventQueue::path() const {
    static const std::string kNone;
    // A static empty string lets a reference be returned even when there is no journal.
    return journal_ ? journal_->path() : kNone;
}

void AnalyticsEventQueue::closeJournal() {
    if (open_) {
        journal_->close();
        open_ = false;
    }
}

// needsRewrite gathers every reason the file differs from what memory ends up holding. If there is
// one, rewrite replaces the file and reopens it; otherwise the file is reopened for appending as
// it is. When prepare fails, persistent_ stays false, so the first change tries rewrite.
void AnalyticsEventQueue::load() {
    bool needsRewrite = false;
    if (!journal_ || !journal_->prepare()) {
        return;  // memory only; every change retries the disk
    }
    readJournal(needsRewrite);
    if (needsRewrite) {
        rewrite();
        return;
    }
    open_ = journal_->openForAppend(/*create=*/true);
    persistent_ = open_;
}

void AnalyticsEventQueue::readJournal(bool& needsRewrite) {
    std::uint64_t removedThrough = 0;
    std::uint64_t highestSequence = 0;
    std::uint64_t droppedWhileReading = 0;
    // Any damaged line, marker or out-of-order record marks the file for rewriting.
    // highestSequence also counts markers, so a record after a marker with an equal or higher
    // sequence counts as out of order.
    const auto handleLine = [&](std::string_view line) {
        const auto parsed = parseLine(line, isRecord_);
        if (!parsed) {
            needsRewrite = true;
            return;
        }
        if (parsed->kind == kRemovedKind) {
            removedThrough = std::max(removedThrough, parsed->sequence);
            needsRewrite = true;
        } else if (parsed->sequence <= highestSequence) {
            needsRewrite = true;  // out of order: not written by this queue
        } else {
            records_.push_back(Record{parsed->sequence, std::string(parsed->payload)});
            // Memory stays bounded whatever the file holds; markers further on may still
            // remove some of the older records, so allow slack before dropping.
            if (records_.size() > 2 * capacity_) {
                records_.pop_front();
                ++droppedWhileReading;
            }
        }
        highestSequence = std::max(highestSequence, parsed->sequence);
    };

    std::string pending;
    bool skippingLongLine = false;
    // A line can span chunks, so its text collects in pending until its newline arrives. Once
    // pending would pass kMaxLineBytes, the rest of that line up to its newline is skipped and the
    // file is marked for rewriting.
    const auto result = journal_->read([&](std::string_view chunk) {
        while (!chunk.empty()) {
            const auto newline = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, newline);
            if (!skippingLongLine) {
                if (pending.size() + piece.size() > kMaxLineBytes) {
                    skippingLongLine = true;
                    needsRewrite = true;
                    pending.clear();
                } else {
                    pending.append(piece);
                }
            }
            if (newline == std::string_view::npos) {
                break;
            }
            if (!skippingLongLine) {
                handleLine(pending);
            }
            pending.clear();
            skippingLongLine = false;
            chunk.remove_prefix(newline + 1);
        }
    });
    if (result == JournalFile::ReadResult::missing) {
        return;
    }
    // A failed read keeps whatever was parsed and forces a rewrite so that the file matches
    // memory.
    needsRewrite = needsRewrite || result == JournalFile::ReadResult::failed;
    if (!pending.empty() || skippingLongLine) {
        // A write cut short. Only its newline may be missing: the checksum tells a whole record.
        needsRewrite = true;
        if (!skippingLongLine) {
            handleLine(pending);
        }
    }

    // Markers apply only after the whole file is read, using the highest removed sequence found.
    while (!records_.empty() && records_.front().sequence <= removedThrough) {
        records_.pop_front();
    }
    dropped_ = droppedWhileReading;
    // Trims to capacity after the markers apply, so records the markers removed never count as
    // dropped.
    while (records_.size() > capacity_) {
        records_.pop_front();
        ++dropped_;
        needsRewrite = true;
    }
    needsRewrite = needsRewrite || dropped_ > 0;
    // New appends continue past both the highest record and the highest marker, so a removed
    // sequence is never reused.
    nextSequence_ = std::max(highestSequence, removedThrough) + 1;
    // With no rewrite to follow, the file holds exactly these records, so deadBytes_ stays 0.
    liveBytes_ = 0;
    for (const Record& record : records_) {
        liveBytes_ += recordLineSize(record);
    }
}

// Builds the whole file from the records in memory, swaps it in with replace, and reopens it
// without creating it. Any failure leaves persistent_ false, so the next change tries again.
bool AnalyticsEventQueue::rewrite() {
    std::string contents;
    contents.reserve(liveBytes_);
    for (const Record& record : records_) {
        contents += formatLine(kRecordKind, record.sequence, record.json);
    }
    closeJournal();
    // Cleared before replace, so a refused replace leaves the queue in memory-only mode.
    persistent_ = false;
    if (!journal_ || !journal_->replace(contents)) {
        return false;
    }
    open_ = journal_->openForAppend(/*create=*/false);
    persistent_ = open_;
    deadBytes_ = 0;
    unsynced_ = false;  // replace() synced the file
    return persistent_;
}

bool AnalyticsEventQueue::writeLine(std::string_view line) {
    if (!journal_->append(line)) {
        // The file may now end in a torn line; only a rewrite can make it whole again.
        persistent_ = false;
        return false;
    }
    unsynced_ = true;
    return true;
}

void AnalyticsEventQueue::append(std::string json) {
    // The record is pushed before trimming, so with capacity 1 it evicts the previous record.
    records_.push_back(Record{nextSequence_++, std::move(json)});
    const Record& record = records_.back();
    liveBytes_ += recordLineSize(record);
    const std::string line = formatLine(kRecordKind, record.sequence, record.json);

    std::uint64_t droppedThrough = 0;
    std::size_t droppedBytes = 0;
    // droppedThrough ends at the last evicted sequence: with capacity 3 holding 1, 2 and 3,
    // appending 4 evicts 1 and leaves droppedThrough at 1.
    while (records_.size() > capacity_) {
        droppedThrough = records_.front().sequence;
        droppedBytes += recordLineSize(records_.front());
        liveBytes_ -= recordLineSize(records_.front());
        records_.pop_front();
        ++dropped_;
    }

    // rewrite writes the whole queue, new record included, so no line or marker is appended here.
    if (!persistent_) {
        rewrite();
        return;
    }
    // The marker follows the new record's line. If that line fails, persistent_ is now false, and
    // the next change's rewrite also leaves out the evicted records.
    if (writeLine(line) && droppedThrough != 0) {
        noteRemoved(droppedThrough, droppedBytes);
    }
}

void AnalyticsEventQueue::sync() {
    // open_ is checked as well because a failed reopen after replace leaves nothing to sync.
    if (persistent_ && unsynced_ && open_) {
        journal_->sync();
        unsynced_ = false;
    }
}

std::vector<AnalyticsEventQueue::Record> AnalyticsEventQueue::peek(std::size_t maxCount) const {
    const auto count = std::min(maxCount, records_.size());
    return {records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(count)};
}

void AnalyticsEventQueue::removeThrough(std::uint64_t sequence) {
    std::uint64_t last = 0;
    std::size_t bytes = 0;
    // Given records 3, 4 and 5, removeThrough(4) removes 3 and 4 and writes one marker for 4.
    while (!records_.empty() && records_.front().sequence <= sequence) {
        last = records_.front().sequence;
        bytes += recordLineSize(records_.front());
        liveBytes_ -= recordLineSize(records_.front());
        records_.pop_front();
    }
    // last stays 0 when no record matched, since sequences start at 1, and then nothing is
    // written.
    if (last != 0) {
        noteRemoved(last, bytes);
    }
}

void AnalyticsEventQueue::noteRemoved(std::uint64_t sequence, std::size_t bytes) {
    // Dead bytes grow before any branch, so a pending rewrite or truncate resets them along with
    // the file.
    deadBytes_ += bytes;
    if (!persistent_) {
        rewrite();
        return;
    }
    if (records_.empty()) {
        // Everything is gone: an empty journal says so without a marker.
        if (journal_->truncate()) {
            deadBytes_ = 0;
            unsynced_ = true;
        } else {
            persistent_ = false;
        }
        return;
    }
    // 100 KB dead against 40 KB live triggers a rewrite; 50 KB dead stays under the floor and gets
    // a marker.
    if (deadBytes_ > kCompactionFloor && deadBytes_ > liveBytes_) {
        rewrite();
        return;
    }
    const std::string marker = formatLine(kRemovedKind, sequence, {});
    if (writeLine(marker)) {
        // The marker's own bytes count as dead, since a rewrite will leave it out.
        deadBytes_ += marker.size();
    }
}

}  // namespace tovalo
