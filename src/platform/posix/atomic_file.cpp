/*
 * Implements staged whole-file writes and the POSIX helpers they rest on. AtomicFile::stage
 * creates a unique mode-0600 temporary, writes and fsyncs it, and the returned object unlinks it
 * on destruction unless renameTo has published it; linkTo adds a second name without replacing
 * anything. writeFileAtomically chains createDirectories, stage, renameTo and syncDirectory in
 * that order, and removeAtomicWriteLeftovers deletes the temporaries that chain can leave behind.
 * readWholeFile checks the size bound both before and during reading, and resolveSymbolicLinks
 * walks a link chain one step at a time with lstat and readlink.
 */
#include "platform/posix/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace tovalo {

namespace {

// writeFileAtomically() stages "<file>.tmp-XXXXXX" next to the target.
constexpr std::string_view kTemporaryInfix = ".tmp-";

// As many links as the kernel follows when it opens a path (its own loop limit).
constexpr int kMaxFollowedLinks = 40;

// The last path component, or the whole string when there is no slash: "a/b.json" gives "b.json".
std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// ---- AtomicFile

std::optional<AtomicFile> AtomicFile::stage(std::string temporaryPrefix,
                                            std::string_view contents) {
    // mkostemp rewrites the six trailing X characters in place, which is why `path` is a mutable
    // string that afterwards holds the real temporary name.
    std::string path = std::move(temporaryPrefix) + "XXXXXX";
    // mkostemp creates the file with mode 0600 under a unique name.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Wrapped before writing so that every failure below leaves the destructor to unlink the
    // partial file.
    AtomicFile file(std::move(path));
    bool ok = writeAll(fd, contents) && ::fsync(fd) == 0;
    // close runs even after a failed write so the descriptor is never leaked, and a failing close
    // also fails the stage, since close can report deferred write errors.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        return std::nullopt;  // the destructor removes the temporary
    }
    return file;
}

// Moving empties the source's path, so exactly one object unlinks a given temporary.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : temporaryPath_(std::exchange(other.temporaryPath_, std::string())) {}

AtomicFile::~AtomicFile() {
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
    }
}

bool AtomicFile::renameTo(const std::string& path) {
    // An empty path means the file was already renamed or moved from; rename replaces any existing
    // file at `path` in one step.
    if (temporaryPath_.empty() || ::rename(temporaryPath_.c_str(), path.c_str()) != 0) {
        return false;
    }
    // Cleared only after success, so a failed rename still lets the destructor remove the
    // temporary.
    temporaryPath_.clear();
    return true;
}

AtomicFile::LinkResult AtomicFile::linkTo(const std::string& path) const {
    if (temporaryPath_.empty()) {
        return LinkResult::failed;
    }
    // link fails with EEXIST instead of replacing; on success the temporary name still exists and
    // is removed by the destructor, leaving only the new name.
    if (::link(temporaryPath_.c_str(), path.c_str()) == 0) {
        return LinkResult::linked;
    }
    return errno == EEXIST ? LinkResult::nameTaken : LinkResult::failed;
}

// ---- Whole-file writes

bool writeFileAtomically(const std::string& path, std::string_view contents,
                         const AtomicWriteOptions& options) {
    if (path.empty()) {
        return false;
    }
    // The temporary is staged in the target's own folder, because rename does not work across file
    // systems.
    const std::string dir = parentDirectory(path);
    if (!createDirectories(dir, options.directoryMode)) {
        return false;
    }
    auto file = AtomicFile::stage(path + std::string(kTemporaryInfix), contents);
    if (!file || !file->renameTo(path)) {
        return false;
    }
    // With requireDurableRename false, a failed directory sync still counts as success because the
    // rename has already happened.
    return syncDirectory(dir) || !options.requireDurableRename;
}

void removeAtomicWriteLeftovers(const std::string& path) {
    if (path.empty()) {
        return;
    }
    // Matches the prefix writeFileAtomically hands to stage, so for "/d/p.json" every entry
    // "p.json.tmp-*" in "/d" is removed.
    const std::string prefix = fileName(path) + std::string(kTemporaryInfix);
    DIR* stream = ::opendir(parentDirectory(path).c_str());
    if (stream == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(stream)) {
        if (std::string_view(entry->d_name).starts_with(prefix)) {
            ::unlinkat(::dirfd(stream), entry->d_name, 0);
        }
    }
    ::closedir(stream);
}

// ---- Helpers

bool createDirectories(const std::string& dir, mode_t mode) {
    if (dir.empty()) {
        return false;
    }
    // EEXIST passes here; the isDirectory check at the end rejects an existing non-directory of
    // that name.
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) {
        // Only a missing parent (ENOENT) is worth recursing for; "/" and "." have no parent to
        // create, which also ends the recursion.
        if (errno != ENOENT || dir == "/" || dir == ".") {
            return false;
        }
        // Once the parents exist, mkdir is tried once more; EEXIST again covers a folder created
        // meanwhile by someone else.
        if (!createDirectories(parentDirectory(dir), mode) ||
            (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST)) {
            return false;
        }
    }
    return isDirectory(dir);
}

bool syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // EINVAL from fsync means the file system cannot sync this descriptor, which counts as
    // success.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

bool writeAll(int fd, std::string_view data) {
    std::size_t written = 0;
    while (written < data.size()) {
        // write may return fewer bytes than asked, so each pass continues from the offset already
        // reached.
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// "a" gives ".", "/a" gives "/", and "/d/a" gives "/d".
std::string parentDirectory(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ---- Reads

FileReadResult readWholeFile(const std::string& path, std::size_t maxBytes) {
    FileReadResult result;
    // O_NONBLOCK keeps open from blocking on a FIFO that has no writer; the S_ISREG check then
    // rejects any such special file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            result.status = FileReadStatus::missing;
        } else {
            result.error = errno;
        }
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        result.error = EINVAL;
    } else if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        result.error = EFBIG;
    } else {
        result.status = FileReadStatus::read;
    }
    // The loop runs only when every check passed; otherwise status stays failed with error already
    // set.
    char buffer[16384];
    while (result.status == FileReadStatus::read) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // Rechecked for every chunk because the file can grow after fstat.
            if (result.contents.size() + static_cast<std::size_t>(n) > maxBytes) {
                result.status = FileReadStatus::failed;  // grew while being read
                result.error = EFBIG;
            } else {
                result.contents.append(buffer, static_cast<std::size_t>(n));
            }
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            result.status = FileReadStatus::failed;
            result.error = errno;
        }
    }
    ::close(fd);
    // Partial contents never reach the caller of a failed read.
    if (result.status != FileReadStatus::read) {
        result.contents.clear();
    }
    return result;
}

// ---- Symbolic links

std::optional<std::string> resolveSymbolicLinks(const std::string& path) {
    std::string current = path;
    // Each pass follows one link; after kMaxFollowedLinks + 1 passes the loop gives up with ELOOP.
    for (int links = 0; links <= kMaxFollowedLinks; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                // A missing last component or folder returns the path reached so far, the file a
                // write would create.
                return current;  // the file a write would create
            }
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) {
            return current;
        }
        char target[PATH_MAX + 1];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length < 0) {
            return std::nullopt;
        }
        // readlink does not terminate the text, and a result that fills the whole buffer may be
        // truncated, so it is treated as too long.
        if (length == 0 || static_cast<std::size_t>(length) == sizeof target) {
            errno = length == 0 ? EINVAL : ENAMETOOLONG;
            return std::nullopt;
        }
        const std::string_view next(target, static_cast<std::size_t>(length));
        // A relative target is joined to the link's folder: link "/c/p.json" pointing to
        // "../dot/p.json" gives "/c/../dot/p.json".
        current = next.front() == '/' ? std::string(next)
                                      : parentDirectory(current) + "/" + std::string(next);
    }
    errno = ELOOP;
    return std::nullopt;
}

}  // namespace tovalo
