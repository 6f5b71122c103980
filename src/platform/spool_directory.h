#pragma once

// Port: the folder a telemetry spool keeps its files in, one file a report. Files are published
// whole: written and synced under a temporary name, then linked under a name that must not
// exist yet, so a crash leaves either no report or a whole one. Names are plain file names
// inside the folder. Failures are reported by return value. Safe to call from any thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovalo {

class SpoolDirectory {
  public:
    enum class LinkResult { linked, nameTaken, failed };

    struct File {
        std::string name;
        bool isLink = false;  // the name itself is a symbolic link
        // What the name leads to, links followed: a regular file, and then its size.
        bool isRegular = false;
        std::size_t size = 0;
    };

    // Contents written whole under a temporary name; destroying it removes that name (a name
    // given by linkTo stays).
    class StagedFile {
      public:
        virtual ~StagedFile() = default;
        // Gives the contents the name `name` too, never replacing an existing file.
        virtual LinkResult linkTo(const std::string& name) = 0;
    };

    virtual ~SpoolDirectory() = default;

    virtual const std::string& path() const = 0;
    // Creates the folder, private to the user, and its missing parents; true when it exists.
    virtual bool create() = 0;
    // The files in the folder; none when it cannot be read.
    virtual std::vector<File> list() = 0;
    // Writes and syncs `contents` under `temporaryPrefix` followed by a unique ending; nullptr
    // when that fails.
    virtual std::unique_ptr<StagedFile> stage(const std::string& temporaryPrefix,
                                              std::string_view contents) = 0;
    // Gives the file `from` the name `to` too, never replacing an existing file.
    virtual LinkResult link(const std::string& from, const std::string& to) = 0;
    virtual void remove(const std::string& name) = 0;
    // Makes the names given so far survive a crash.
    virtual void sync() = 0;
    // The whole regular file `name` if it holds at most `maxBytes`; nullopt when it is missing,
    // larger, special or unreadable.
    virtual std::optional<std::string> read(const std::string& name, std::size_t maxBytes) = 0;
};

}  // namespace tovalo
