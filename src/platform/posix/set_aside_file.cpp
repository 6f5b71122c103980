/*
 * Moves a file aside to a time-stamped name in its own folder without ever replacing another copy,
 * then prunes older copies of the same file down to a kept count. setFileAside tries the stamped
 * name and then numbered variants through moveWithoutReplacing, taking a taken name as the cue to
 * try the next. Once a move succeeds, copiesOf lists the folder, keeping only names that parseCopy
 * recognises, sorted oldest first. The new copy is dropped from that list and the oldest of the
 * rest are unlinked. The folder is synced last, after both the rename and any removals.
 */
#include "platform/posix/set_aside_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/utc_time.h"
#include "platform/posix/atomic_file.h"

namespace tovalo {

namespace {

// parseCopy requires this same prefix, so only names of exactly this form are ever considered for
// removal.
constexpr std::string_view kInfix = ".set-aside-";
constexpr std::size_t kStampLength = 16;  // YYYYMMDDTHHMMSSZ
// Far more than copies made within one second by anything but a loop gone wrong.
constexpr int kMaxAttempts = 100;

// Everything after the last slash; a path with no slash is its own file name.
std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty text does not count as digits, so a suffix made of a lone '-' is rejected.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One recognised copy: stamp and counter put copies in time order, and name is the directory entry
// to unlink.
struct Copy {
    std::string stamp;
    unsigned long counter = 0;  // 0 for the first copy of its second
    std::string name;
};

// The stamp and counter of `name` when it is a copy made of the file named `file`.
std::optional<Copy> parseCopy(const std::string& name, const std::string& file) {
    const std::string prefix = file + std::string(kInfix);
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const std::string_view stamp = rest.substr(0, kStampLength);
    // Shape check: eight digits, 'T', six digits, then 'Z'. A name cut shorter than the stamp
    // fails the size test before any index is read.
    if (stamp.size() != kStampLength || !allDigits(stamp.substr(0, 8)) || stamp[8] != 'T' ||
        !allDigits(stamp.substr(9, 6)) || stamp[15] != 'Z') {
        return std::nullopt;
    }
    Copy copy{std::string(stamp), 0, name};
    const std::string_view suffix = rest.substr(kStampLength);
    if (!suffix.empty()) {
        // At most ten characters: the dash and up to nine digits, which always fit the unsigned
        // long that stoul returns. Any other trailing text, such as a further extension, rejects
        // the name.
        if (suffix.size() > 10 || suffix.front() != '-' || !allDigits(suffix.substr(1))) {
            return std::nullopt;
        }
        copy.counter = std::stoul(std::string(suffix.substr(1)));
    }
    return copy;
}

std::vector<Copy> copiesOf(const std::string& path) {
    std::vector<Copy> copies;
    DIR* stream = ::opendir(parentDirectory(path).c_str());
    if (stream == nullptr) {
        return copies;
    }
    const std::string file = fileName(path);
    while (const dirent* entry = ::readdir(stream)) {
        if (auto copy = parseCopy(entry->d_name, file)) {
            copies.push_back(std::move(*copy));
        }
    }
    ::closedir(stream);
    // Fixed-width digit stamps compare as strings in time order. Within one second the counter
    // breaks ties, with the unnumbered first copy (0) before -1, -2, and so on.
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return std::tie(a.stamp, a.counter) < std::tie(b.stamp, b.counter);
    });
    return copies;
}

// Renames `from` to `to` unless `to` exists; where the file system cannot say so in the rename
// itself, a hard link followed by removing the old name does the same.
int moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // RENAME_NOREPLACE fails with EEXIST when the target exists. EINVAL means the file system
    // rejects the flag, and only that case falls through to the link below.
    if (errno != EINVAL) {
        return errno;
    }
    // link also refuses an existing target with EEXIST, so the no-replace rule holds here too. The
    // old name is removed only after the new one exists.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

SetAsideResult setFileAside(const std::string& path, WallTime now, std::size_t keep) {
    SetAsideResult result;
    const std::string base = path + std::string(kInfix) + formatUtcCompact(now);
    // A taken name moves on to the next counter. ENOENT or any other error ends the attempts at
    // once.
    for (int counter = 0; counter < kMaxAttempts; ++counter) {
        const std::string candidate = counter == 0 ? base : base + "-" + std::to_string(counter);
        const int error = moveWithoutReplacing(path, candidate);
        if (error == EEXIST) {
            continue;
        }
        if (error == ENOENT) {
            result.status = SetAsideResult::Status::gone;
            return result;
        }
        if (error != 0) {
            result.error = error;
            return result;
        }
        result.status = SetAsideResult::Status::setAside;
        result.copyPath = candidate;
        break;
    }
    // Reached only when every name up to kMaxAttempts was taken; this is reported as a failure
    // with EEXIST.
    if (result.status != SetAsideResult::Status::setAside) {
        result.error = EEXIST;
        return result;
    }
    const std::string dir = parentDirectory(path);
    std::vector<Copy> older = copiesOf(path);
    const std::string madeName = fileName(result.copyPath);
    // The new copy matches the pattern too, and it must never be pruned.
    std::erase_if(older, [&](const Copy& copy) { return copy.name == madeName; });
    const std::size_t others = keep > 0 ? keep - 1 : 0;
    // Removes the oldest until `others` remain. With keep 3 and five older copies, others is 2, so
    // indices 0, 1 and 2 go, leaving two plus the new copy. keep 0 behaves like keep 1.
    for (std::size_t i = 0; i + others < older.size(); ++i) {
        const std::string removed = dir + "/" + older[i].name;
        // A copy that cannot be removed is simply left and not listed; pruning never changes the
        // status.
        if (::unlink(removed.c_str()) == 0) {
            result.removedCopies.push_back(removed);
        }
    }
    syncDirectory(dir);
    return result;
}

}  // namespace tovalo
