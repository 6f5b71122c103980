/*
 * Backs a journal with one POSIX file. prepare creates the private folder and clears leftovers of
 * interrupted replacements. read streams the whole file in chunks. Appends, syncs and truncation
 * all go through one held descriptor. replace closes that descriptor before swapping the file
 * atomically, so the caller must call openForAppend again after replace to keep appending.
 */
#include "platform/linux/file_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/atomic_file.h"

namespace tovalo {

namespace {

// The state folder is private to the user.
constexpr mode_t kDirectoryMode = 0700;
// A replacement counts even when the folder cannot be synced: a crash then brings back the
// previous journal, still whole.
constexpr AtomicWriteOptions kWriteOptions{.directoryMode = kDirectoryMode,
                                           .requireDurableRename = false};

}  // namespace

// Fails on an empty path or when the folder cannot be created.
bool FileJournal::prepare() {
    if (path_.empty() || !createDirectories(parentDirectory(path_), kDirectoryMode)) {
        return false;
    }
    // Leftovers are cleared here, before the first read of the journal.
    removeAtomicWriteLeftovers(path_);
    return true;
}

JournalFile::ReadResult FileJournal::read(const std::function<void(std::string_view)>& piece) {
    // Non-blocking, so a FIFO in the journal's place cannot hang the reader.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::missing : ReadResult::failed;
    }
    struct stat info {};
    // Only a regular file is read. A directory, FIFO or device at the path reports failed, not
    // missing.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::failed;
    }
    ReadResult result = ReadResult::read;
    char buffer[65536];
    // Each chunk of up to 64 KiB goes to piece as soon as it is read; the view is valid only
    // during that call because the buffer is reused. End of file stops the loop. An error marks
    // the result failed, but chunks already delivered stay delivered.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0) {
                result = ReadResult::failed;
            }
            break;
        }
        piece(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return result;
}

bool FileJournal::openForAppend(bool create) {
    close();
    // Any open descriptor is closed first. Without create, a missing file makes this fail; mode
    // 0600 applies only to a newly created file.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0);
    fd_ = ::open(path_.c_str(), flags, 0600);
    return fd_ >= 0;
}

bool FileJournal::append(std::string_view data) {
    // Returns false when no descriptor is open.
    return fd_ >= 0 && writeAll(fd_, data);
}

void FileJournal::sync() {
    if (fd_ >= 0) {
        ::fdatasync(fd_);
    }
}

bool FileJournal::truncate() {
    // Cuts the file to zero length through the held descriptor; because of O_APPEND, later writes
    // start at the new end.
    return fd_ >= 0 && ::ftruncate(fd_, 0) == 0;
}

bool FileJournal::replace(std::string_view contents) {
    // The descriptor is closed first so it does not go on pointing at the file being replaced.
    close();
    return !path_.empty() && writeFileAtomically(path_, contents, kWriteOptions);
}

void FileJournal::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace tovalo
