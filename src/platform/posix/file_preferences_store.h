#pragma once

// The user-preferences store on Linux: the values live in memory and every write replaces one
// JSON file (normally ~/.config/tovalo/preferences.json) atomically before it returns, so a
// write that returned survives a crash. When that file is a symbolic link (a dotfile manager's),
// the write replaces the file the link leads to, in that file's folder, and the link stays.
//
// A fresh start never destroys what the user wrote. A file that does not load exactly as written
// is moved aside first (see set_aside_file.h for the names and how many copies are kept): one
// that is not a JSON object, or larger than the file bound, starts the store empty; one with
// entries beyond the bounds of preferences_document.h, entries a value cannot hold or a key
// given twice keeps the entries that load whole and is written back with them at once. A file
// that cannot be read at all (no permission, not a regular file, a link that leads nowhere
// readable) is left as it is and is never written over: the store starts empty and keeps its
// values in memory. A write the disk refuses, or one whose values would break the bounds, keeps
// the values in memory, synchronize() reports false, and the next write or synchronize() tries
// again. Each of these leaves a debug line under the tag "Preferences".
//
// The composition root owns the one instance; it is safe to use from any thread, and readers
// never wait for the disk.
//
// JSON keeps every value's type (an integer stays an integer, 1.0 stays a floating-point
// number, doubles round-trip exactly). Two things JSON cannot hold do not survive a reload:
// non-finite doubles (written as null, so the key reads back as absent) and strings that are
// not valid UTF-8 (the bad bytes are replaced).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "base/preferences_store.h"

namespace tovalo {

class Clock;
class NotificationCenter;

class FilePreferencesStore final : public PreferencesStore {
  public:
    // Loads `path` at once. `center` receives kDefaultsDidChangeNotification after every
    // write and may be null; `clock` dates copies of unusable files and must outlive the store.
    FilePreferencesStore(std::string path, NotificationCenter* center, const Clock& clock);

    std::optional<Value> object(std::string_view key) const override;
    void set(std::string_view key, Value value) override;
    void remove(std::string_view key) override;
    bool synchronize() override;

    const std::string& path() const { return path_; }

    // How many set-aside copies of the file are kept.
    static constexpr std::size_t kKeptCopies = 5;

  private:
    // What the file on disk allows a write to do.
    enum class FileState {
        replaceable,  // absent, or loaded as written
        toSetAside,   // holds what the store did not load; must be moved aside first
        leftAlone,    // could not be read; never written over while it is there
    };

    void load();
    // The file a write goes to: `path_`, or where its links lead. nullopt when a link cannot be
    // followed.
    std::optional<std::string> target() const;
    // Moves the unusable file at `file` out of the way so that a write cannot destroy it.
    bool setAside(const std::string& file, const std::string& why);
    // False when the file at `file` must not be replaced yet.
    bool mayReplace(const std::string& file);
    // Writes the current values unless the file already holds them; false when the disk refused.
    bool persist();
    void didChange();

    const std::string path_;
    NotificationCenter* const center_;
    const Clock& clock_;

    // Guards the values; never held during file operations.
    mutable std::mutex mutex_;
    ValueMap values_;
    // Counts changes of `values_`.
    std::uint64_t generation_ = 0;

    // Serialises file operations; guards the members below.
    std::mutex diskMutex_;
    std::uint64_t persistedGeneration_ = 0;
    FileState fileState_ = FileState::replaceable;
    // Why a file still to be set aside is unusable, for the debug line.
    std::string setAsideReason_;
};

}  // namespace tovalo
