#pragma once

// Port: one small file that is always replaced whole, so a crash leaves the old contents or the
// new, never a mix. Used by one owner at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovalo {

class DocumentFile {
  public:
    virtual ~DocumentFile() = default;
    // The contents when the file holds at most `maxBytes`; nullopt when it is missing, larger
    // or unreadable.
    virtual std::optional<std::string> read(std::size_t maxBytes) = 0;
    // False when the disk refused the write; the previous contents then stay.
    virtual bool replace(std::string_view contents) = 0;
    // Removes what replacements cut short by a crash left behind.
    virtual void removeLeftovers() = 0;
};

}  // namespace tovalo
