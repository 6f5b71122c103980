/*
 * Keeps preferences in a map guarded by mutex_ and mirrors it to one JSON file. The constructor's
 * load() resolves links, clears write leftovers and reads within the size bound; it then adopts
 * the values, sets the file aside, or marks it left alone, and fileState_ records which, for
 * mayReplace to consult before every write. set and remove bump generation_ under mutex_, then
 * persist() takes diskMutex_, snapshots the values and writes only when generation_ has moved past
 * persistedGeneration_ and the text would load back. didChange posts the notification after both
 * locks are released.
 */
#include "platform/posix/file_preferences_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <system_error>

#include "base/clock.h"
#include "base/debug_log.h"
#include "base/notification_center.h"
#include "platform/posix/atomic_file.h"
#include "platform/posix/preferences_document.h"
#include "platform/posix/set_aside_file.h"
#include "platform/posix/value_json.h"

namespace tovalo {

namespace {

constexpr const char* kLogTag = "Preferences";

// Turns an errno value into the system's message text for debug lines.
std::string errorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string fileTooLarge() {
    return "file larger than " + std::to_string(kPreferencesBounds.maxFileBytes) + " bytes";
}

// Why `text` would not load back as written; nullopt when it would.
std::optional<std::string> whyNotLoadable(const std::string& text) {
    if (text.size() > kPreferencesBounds.maxFileBytes) {
        return fileTooLarge();
    }
    const auto document = readPreferencesDocument(text);
    if (!document) {
        return "not a JSON object";
    }
    if (!document->loadedAsWritten()) {
        const PreferencesIssue& issue = document->issues.front();
        return issue.key + ": " + issue.reason;
    }
    return std::nullopt;
}

}  // namespace

FilePreferencesStore::FilePreferencesStore(std::string path, NotificationCenter* center,
                                           const Clock& clock)
    : path_(std::move(path)), center_(center), clock_(clock) {
    // load runs before the object can be shared, which is why it touches values_ and fileState_
    // without taking either lock.
    load();
}

std::optional<std::string> FilePreferencesStore::target() const {
    return resolveSymbolicLinks(path_);
}

void FilePreferencesStore::load() {
    const auto file = target();
    if (!file) {
        // Nothing is known about the file, so it must never be written over.
        fileState_ = FileState::leftAlone;
        TOVALO_DEBUG_LOG(kLogTag, "file left alone: its link cannot be followed",
                         {{"path", path_}, {"error", errorText(errno)}});
        return;
    }
    // Leftover temporaries are removed beside the resolved file, where writeFileAtomically would
    // have staged them.
    removeAtomicWriteLeftovers(*file);
    const FileReadResult read = readWholeFile(*file, kPreferencesBounds.maxFileBytes);
    // No file yet: the store starts empty and fileState_ stays replaceable.
    if (read.status == FileReadStatus::missing) {
        return;
    }
    // EFBIG falls through so that an oversized file is set aside rather than left alone.
    if (read.status == FileReadStatus::failed && read.error != EFBIG) {
        fileState_ = FileState::leftAlone;
        TOVALO_DEBUG_LOG(kLogTag, "file left alone: it cannot be read",
                         {{"path", *file}, {"error", errorText(read.error)}});
        return;
    }
    // An oversized read has no contents to parse, so it goes straight to the set-aside branch with
    // the size reason.
    auto document =
        read.status == FileReadStatus::read ? readPreferencesDocument(read.contents) : std::nullopt;
    if (!document) {
        setAside(*file, read.error == EFBIG ? fileTooLarge() : "not a JSON object");
        return;
    }
    values_ = std::move(document->values);
    if (document->loadedAsWritten()) {
        return;
    }
    for (const PreferencesIssue& issue : document->issues) {
        TOVALO_DEBUG_LOG(kLogTag, "entry not loaded as written",
                         {{"key", issue.key}, {"reason", issue.reason}});
    }
    if (document->unlistedIssues > 0) {
        TOVALO_DEBUG_LOG(kLogTag, "more entries not loaded as written",
                         {{"count", static_cast<std::int64_t>(document->unlistedIssues)}});
    }
    // generation_ is bumped so persist() sees unwritten values; the write happens only once the
    // file is out of the way, and not at all when nothing loaded.
    if (setAside(*file, "entries not loaded as written") && !values_.empty()) {
        // The entries that did load are written back at once, so the next start has them.
        ++generation_;
        persist();
    }
}

bool FilePreferencesStore::setAside(const std::string& file, const std::string& why) {
    const SetAsideResult result = setFileAside(file, clock_.wallNow(), kKeptCopies);
    for (const std::string& removed : result.removedCopies) {
        TOVALO_DEBUG_LOG(kLogTag, "oldest set-aside copy removed", {{"copy", removed}});
    }
    switch (result.status) {
        case SetAsideResult::Status::setAside:
            TOVALO_DEBUG_LOG(kLogTag, "file set aside",
                             {{"path", file}, {"copy", result.copyPath}, {"reason", why}});
            break;
        // The file vanished before it could be moved, so there is nothing to protect and it counts
        // as replaceable.
        case SetAsideResult::Status::gone:
            break;
        case SetAsideResult::Status::failed:
            // Until the file is out of the way no write may replace it.
            TOVALO_DEBUG_LOG(kLogTag, "file cannot be set aside; it is not written over",
                             {{"path", file}, {"reason", why}, {"error", errorText(result.error)}});
            // The reason is kept so that a later mayReplace can retry the move with the same debug
            // text.
            fileState_ = FileState::toSetAside;
            setAsideReason_ = why;
            return false;
    }
    fileState_ = FileState::replaceable;
    return true;
}

bool FilePreferencesStore::mayReplace(const std::string& file) {
    switch (fileState_) {
        case FileState::replaceable:
            return true;
        case FileState::toSetAside:
            // Every write retries the move; once it succeeds the file stays replaceable.
            return setAside(file, setAsideReason_);
        case FileState::leftAlone: {
            struct stat info {};
            // Any outcome other than ENOENT, including a file that still exists, keeps the
            // refusal.
            if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT) {
                fileState_ = FileState::replaceable;  // removed since: nothing left to protect
                return true;
            }
            TOVALO_DEBUG_LOG(kLogTag, "write refused: the file could not be read and is kept",
                             {{"path", file}});
            return false;
        }
    }
    return false;
}

std::optional<Value> FilePreferencesStore::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    // The value is returned by copy, so the caller holds nothing guarded by mutex_.
    return it->second;
}

void FilePreferencesStore::set(std::string_view key, Value value) {
    // Storing null is treated as removing the key.
    if (value.isNull()) {
        remove(key);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        // An equal value leaves generation_ unchanged, so the persist() below returns true without
        // touching the disk.
        if (it == values_.end() || it->second != value) {
            values_.insert_or_assign(std::string(key), std::move(value));
            ++generation_;
        }
    }
    // persist and didChange run even when the value was unchanged, so observers are notified after
    // every call.
    persist();
    didChange();
}

void FilePreferencesStore::remove(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it != values_.end()) {
            values_.erase(it);
            ++generation_;
        }
    }
    persist();
    didChange();
}

bool FilePreferencesStore::synchronize() {
    // Retries a write the disk refused earlier; true at once when nothing is pending.
    return persist();
}

bool FilePreferencesStore::persist() {
    // One writer at a time, so the file never goes back to an older state; readers only wait
    // for the snapshot copy, never for the disk.
    std::lock_guard disk(diskMutex_);
    ValueMap snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // Read under diskMutex_, so concurrent writers go one at a time and the snapshot taken
        // last is the one written last.
        if (generation_ == persistedGeneration_) {
            return true;
        }
        snapshot = values_;
        generation = generation_;
    }
    // The link is resolved again at each write, so a link changed after start is followed to its
    // new target.
    const auto file = target();
    if (!file) {
        TOVALO_DEBUG_LOG(kLogTag, "write refused: the file's link cannot be followed",
                         {{"path", path_}, {"error", errorText(errno)}});
        return false;
    }
    if (!mayReplace(*file)) {
        return false;
    }
    std::string text;
    try {
        // Any exception while building the text leaves the values in memory and the write still
        // pending.
        text = jsonText(valueToJson(snapshot), 2) + "\n";
    } catch (const std::exception&) {
        return false;
    }
    // Never a file that the next start would have to set aside.
    if (const auto why = whyNotLoadable(text)) {
        TOVALO_DEBUG_LOG(kLogTag, "write refused: the values would not load back",
                         {{"path", *file}, {"reason", *why}});
        return false;
    }
    // A link's target is written where the user put it, but no folder is made up for it.
    if (*file != path_ && !isDirectory(parentDirectory(*file))) {
        TOVALO_DEBUG_LOG(kLogTag, "write refused: the folder the link leads to is missing",
                         {{"path", path_}, {"target", *file}});
        return false;
    }
    // A write that returned must survive a crash: the rename has to be durable too.
    if (!writeFileAtomically(*file, text, {.requireDurableRename = true})) {
        TOVALO_DEBUG_LOG(kLogTag, "write failed; the values stay in memory",
                         {{"path", *file}, {"error", errorText(errno)}});
        return false;
    }
    // Records the snapshot's generation rather than the current one, so changes made during the
    // write keep the next persist pending.
    persistedGeneration_ = generation;
    return true;
}

void FilePreferencesStore::didChange() {
    // Posted outside the locks: observers commonly read the store back.
    if (center_) {
        center_->post(kDefaultsDidChangeNotification);
    }
}

}  // namespace tovalo
