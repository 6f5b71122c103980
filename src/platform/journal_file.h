#pragma once

// Port: one append-only file that survives crashes, for a telemetry journal. Appends go to the
// end; sync() makes them survive a power loss; replace() swaps in new contents whole or not at
// all. Failures are reported by return value. Used by one owner at a time: not thread-safe.

#include <functional>
#include <string>
#include <string_view>

namespace tovalo {

class JournalFile {
  public:
    enum class ReadResult { read, missing, failed };

    virtual ~JournalFile() = default;

    virtual const std::string& path() const = 0;
    // Creates the folder, private to the user, and removes what interrupted replacements left;
    // false when no file can be kept there.
    virtual bool prepare() = 0;
    // Hands the file's bytes to `piece` from the start, in pieces of any size. `failed` when
    // it is not a regular file or a read fails (the pieces handed over before still count).
    virtual ReadResult read(const std::function<void(std::string_view)>& piece) = 0;
    // Opens the file for appending, creating it (mode 0600) if `create`; false when it cannot.
    virtual bool openForAppend(bool create) = 0;
    // Appends all of `data`; false when the disk refused (the file may end in part of it).
    virtual bool append(std::string_view data) = 0;
    // Forces what was appended to the disk; nothing when the file is not open.
    virtual void sync() = 0;
    // Empties the open file; false when that fails.
    virtual bool truncate() = 0;
    // Closes the file and replaces it with `contents`, synced; false when the disk refused.
    virtual bool replace(std::string_view contents) = 0;
    virtual void close() = 0;
};

}  // namespace tovalo
