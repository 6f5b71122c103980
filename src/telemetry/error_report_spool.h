#pragma once

// The error reports waiting to be sent: one file per report in a folder of their own (normally
// $XDG_STATE_HOME/tovalo/error-reports, reached through the SpoolDirectory port), so that reports
// survive being offline, a restart and a crash. Files are written whole or not at all (temporary
// file, then link), named by a sequence number so that the oldest comes first, and the spool never
// holds more than its limits: the oldest reports are dropped to make room. When the spool is first
// used, empty and oversized files are removed, and so are the temporaries of writes that were cut
// short; a temporary that holds its whole report (its name carries the report's size), left by
// a process that died just before publishing it, is kept as a report. When the directory
// cannot be written the report is kept in memory instead and sent from there.
//
// Owned by the error reporting client and used from its background queues; every member is
// safe to call from any thread. Nothing touches the disk before the first call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/spool_directory.h"
#include "telemetry/report_store.h"

namespace tovalo {

class ErrorReportSpool final : public ReportStore {
  public:
    struct Limits {
        std::size_t maxReports = 100;
        std::size_t maxTotalBytes = 4 * 1024 * 1024;
        // A file larger than this was not written by the client: it is removed unread.
        std::size_t maxReportBytes = 1024 * 1024;
    };

    explicit ErrorReportSpool(std::shared_ptr<SpoolDirectory> directory)
        : ErrorReportSpool(std::move(directory), {}) {}
    ErrorReportSpool(std::shared_ptr<SpoolDirectory> directory, Limits limits);

    // Stores one report; true when it reached the disk, false when it is held in memory.
    bool add(std::string report);
    // For a process that is ending: stores one report unless the spool stays busy past
    // `deadline`. True only when it reached the disk (memory dies with the process).
    bool addBefore(std::string report, std::chrono::steady_clock::time_point deadline);
    std::vector<Entry> list() override;
    std::optional<std::string> read(const Entry& entry) override;
    // Also deletes the report's file.
    void remove(const Entry& entry) override;

    // Reports dropped to stay within the limits since the spool was made.
    std::size_t droppedCount() const;
    const std::string& directory() const { return directory_->path(); }
    const Limits& limits() const { return limits_; }

  private:
    struct Item {
        std::string fileName;  // empty when held in memory
        std::size_t size = 0;
        std::optional<std::string> contents;  // set when held in memory
    };

    void loadLocked();
    // Publishes the temporaries that hold whole reports under new sequence numbers.
    void adoptLocked(const std::vector<std::string>& temporaries);
    bool addLocked(std::string report, bool keepInMemory);
    bool writeFileLocked(std::uint64_t& sequence, const std::string& report, std::string& fileName);
    void enforceLimitsLocked();
    void eraseLocked(std::map<std::uint64_t, Item>::iterator it);

    const std::shared_ptr<SpoolDirectory> directory_;
    const Limits limits_;

    // Timed, so that a process ending while some thread holds it still ends in bounded time.
    mutable std::timed_mutex mutex_;
    bool loaded_ = false;
    std::map<std::uint64_t, Item> items_;
    std::size_t totalBytes_ = 0;
    std::uint64_t nextSequence_ = 1;
    std::size_t dropped_ = 0;
};

}  // namespace tovalo
