#pragma once

// Where error reports wait to be sent, oldest first: the backend's durable spool. The uploader
// reads and removes through it. Every member is safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovalo {

class ReportStore {
  public:
    struct Entry {
        std::uint64_t sequence = 0;
        std::size_t size = 0;
        bool inMemory = false;
    };

    virtual ~ReportStore() = default;

    // Every stored report, oldest first.
    virtual std::vector<Entry> list() = 0;
    // The report's text; nullopt when it is gone or cannot be read (it is then forgotten).
    virtual std::optional<std::string> read(const Entry& entry) = 0;
    // Forgets the report and deletes what kept it.
    virtual void remove(const Entry& entry) = 0;
};

}  // namespace tovalo
