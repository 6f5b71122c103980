#include "telemetry/error_report_spool.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "telemetry/exit_flush.h"

namespace tovalo {

namespace {

constexpr std::string_view kPrefix = "report-";
constexpr std::string_view kSuffix = ".json";
constexpr std::size_t kSequenceDigits = 20;
// Sequences count up from 1 and never come near this. A name beyond it was not written by the
// spool; taken as a report, it would make the next sequence wrap around to before the oldest,
// so that a new report became the first to be dropped.
constexpr std::uint64_t kMaxSequence = 1'000'000'000'000'000'000;
// A report is staged as ".report.tmp-<size>-XXXXXX": the size tells a whole one from a cut one.
constexpr std::string_view kTempPrefix = ".report.tmp-";
// How often a name taken by another process is skipped before giving up on the disk.
constexpr int kNameAttempts = 16;

std::string fileNameFor(std::uint64_t sequence) {
    char name[64];
    std::snprintf(name, sizeof name, "report-%020llu.json",
                  static_cast<unsigned long long>(sequence));
    return name;
}

// The sequence number of a report file's name; nullopt for any other name.
std::optional<std::uint64_t> sequenceOf(std::string_view name) {
    if (name.size() != kPrefix.size() + kSequenceDigits + kSuffix.size() ||
        !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    std::uint64_t sequence = 0;
    for (const char c : name.substr(kPrefix.size(), kSequenceDigits)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        sequence = sequence * 10 + static_cast<std::uint64_t>(c - '0');
        if (sequence > kMaxSequence) {
            return std::nullopt;
        }
    }
    return sequence;
}

std::string temporaryPrefixFor(std::size_t size) {
    return std::string(kTempPrefix) + std::to_string(size) + "-";
}

// The size a temporary's name promises; nullopt for a name without one (an older format).
std::optional<std::size_t> promisedSizeOf(std::string_view name) {
    name.remove_prefix(kTempPrefix.size());
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > kSequenceDigits) {
        return std::nullopt;
    }
    std::size_t size = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    return size;
}

}  // namespace

ErrorReportSpool::ErrorReportSpool(std::shared_ptr<SpoolDirectory> directory, Limits limits)
    : directory_(std::move(directory)), limits_(limits) {}

void ErrorReportSpool::loadLocked() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    directory_->create();
    std::vector<std::string> wholeTemporaries;
    for (const SpoolDirectory::File& file : directory_->list()) {
        const std::string_view name = file.name;
        if (name.starts_with(kTempPrefix)) {
            // Left by a write that was interrupted. A cut one never held a report; a whole one
            // was only waiting for its name.
            const auto promised = promisedSizeOf(name);
            if (promised && *promised > 0 && *promised <= limits_.maxReportBytes && !file.isLink &&
                file.isRegular && file.size == *promised) {
                wholeTemporaries.push_back(file.name);
            } else {
                directory_->remove(file.name);
            }
            continue;
        }
        const auto sequence = sequenceOf(name);
        if (!sequence || !file.isRegular) {
            continue;
        }
        if (file.size == 0 || file.size > limits_.maxReportBytes) {
            directory_->remove(file.name);
            continue;
        }
        items_[*sequence] = Item{file.name, file.size, std::nullopt};
        totalBytes_ += file.size;
        if (*sequence >= nextSequence_) {
            nextSequence_ = *sequence + 1;
        }
    }
    adoptLocked(wholeTemporaries);
    enforceLimitsLocked();
}

void ErrorReportSpool::adoptLocked(const std::vector<std::string>& temporaries) {
    bool adopted = false;
    for (const std::string& temporary : temporaries) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::uint64_t sequence = nextSequence_++;
            std::string fileName = fileNameFor(sequence);
            const auto result = directory_->link(temporary, fileName);
            if (result == SpoolDirectory::LinkResult::linked) {
                const auto size = static_cast<std::size_t>(*promisedSizeOf(temporary));
                items_[sequence] = Item{std::move(fileName), size, std::nullopt};
                totalBytes_ += size;
                directory_->remove(temporary);
                adopted = true;
                break;
            }
            if (result == SpoolDirectory::LinkResult::failed) {
                break;  // kept for a later start that can write here
            }
        }
    }
    if (adopted) {
        directory_->sync();
    }
}

bool ErrorReportSpool::writeFileLocked(std::uint64_t& sequence, const std::string& report,
                                       std::string& fileName) {
    if (!directory_->create()) {
        return false;
    }
    bool linked = false;
    {
        const auto staged = directory_->stage(temporaryPrefixFor(report.size()), report);
        // A link never replaces an existing file: a name taken by another instance of the
        // program sharing the directory is skipped rather than overwritten.
        for (int attempt = 0; staged && attempt < kNameAttempts; ++attempt) {
            fileName = fileNameFor(sequence);
            const auto result = staged->linkTo(fileName);
            if (result == SpoolDirectory::LinkResult::nameTaken) {
                sequence = nextSequence_++;
            } else {
                linked = result == SpoolDirectory::LinkResult::linked;
                break;
            }
        }
    }  // the temporary name is removed here; a linked report keeps its own
    if (linked) {
        directory_->sync();
    }
    return linked;
}

bool ErrorReportSpool::add(std::string report) {
    std::lock_guard lock(mutex_);
    return addLocked(std::move(report), /*keepInMemory=*/true);
}

bool ErrorReportSpool::addBefore(std::string report,
                                 std::chrono::steady_clock::time_point deadline) {
    const auto lock = ExitFlush::lockBefore(mutex_, deadline);
    return lock.owns_lock() && addLocked(std::move(report), /*keepInMemory=*/false);
}

bool ErrorReportSpool::addLocked(std::string report, bool keepInMemory) {
    loadLocked();
    std::uint64_t sequence = nextSequence_++;
    std::string fileName;
    const std::size_t size = report.size();
    const bool onDisk = writeFileLocked(sequence, report, fileName);
    if (onDisk) {
        items_[sequence] = Item{std::move(fileName), size, std::nullopt};
    } else if (keepInMemory) {
        items_[sequence] = Item{std::string(), size, std::move(report)};
    } else {
        return false;
    }
    totalBytes_ += size;
    enforceLimitsLocked();
    return onDisk;
}

void ErrorReportSpool::enforceLimitsLocked() {
    while (!items_.empty() &&
           (items_.size() > limits_.maxReports || totalBytes_ > limits_.maxTotalBytes)) {
        eraseLocked(items_.begin());
        ++dropped_;
    }
}

void ErrorReportSpool::eraseLocked(std::map<std::uint64_t, Item>::iterator it) {
    if (!it->second.fileName.empty()) {
        // A file that cannot be deleted is still forgotten, so it is not sent twice in this
        // run; the next run finds it again and the service drops the repeated event id.
        directory_->remove(it->second.fileName);
    }
    totalBytes_ -= it->second.size;
    items_.erase(it);
}

std::vector<ErrorReportSpool::Entry> ErrorReportSpool::list() {
    std::lock_guard lock(mutex_);
    loadLocked();
    std::vector<Entry> entries;
    entries.reserve(items_.size());
    for (const auto& [sequence, item] : items_) {
        entries.push_back(Entry{sequence, item.size, item.contents.has_value()});
    }
    return entries;
}

std::optional<std::string> ErrorReportSpool::read(const Entry& entry) {
    std::string fileName;
    {
        std::lock_guard lock(mutex_);
        loadLocked();
        const auto it = items_.find(entry.sequence);
        if (it == items_.end()) {
            return std::nullopt;
        }
        if (it->second.contents) {
            return it->second.contents;
        }
        fileName = it->second.fileName;
    }
    // Read outside the lock: a slow disk must not hold up the writer.
    std::optional<std::string> contents = directory_->read(fileName, limits_.maxReportBytes);
    if (!contents) {
        std::lock_guard lock(mutex_);
        if (const auto it = items_.find(entry.sequence); it != items_.end()) {
            eraseLocked(it);
        }
        return std::nullopt;
    }
    return contents;
}

void ErrorReportSpool::remove(const Entry& entry) {
    std::lock_guard lock(mutex_);
    if (const auto it = items_.find(entry.sequence); it != items_.end()) {
        eraseLocked(it);
    }
}

std::size_t ErrorReportSpool::droppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace tovalo
