/*
 * Backs the error-report spool with a private folder of files. New reports are written to a
 * temporary file, then published by hard-linking it under its final name, so a reader never sees a
 * partial file and an existing name is never overwritten. list reports each entry's link and
 * regular-file status, and remove and sync act on names inside the folder.
 */
#include "platform/linux/file_spool_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/atomic_file.h"

namespace tovalo {

namespace {

// The reports are private to the user.
constexpr mode_t kDirectoryMode = 0700;

// Maps the atomic-file link result onto the spool's own enum; any value not matched falls through
// to failed.
SpoolDirectory::LinkResult linkResult(AtomicFile::LinkResult result) {
    switch (result) {
        case AtomicFile::LinkResult::linked:
            return SpoolDirectory::LinkResult::linked;
        case AtomicFile::LinkResult::nameTaken:
            return SpoolDirectory::LinkResult::nameTaken;
        case AtomicFile::LinkResult::failed:
            break;
    }
    return SpoolDirectory::LinkResult::failed;
}

// A staged temporary file that can be published under a name in the spool folder. Its temporary
// name is removed when it is destroyed, while a linked name keeps the contents.
class StagedAtomicFile final : public SpoolDirectory::StagedFile {
  public:
    StagedAtomicFile(AtomicFile file, std::string directory)
        : file_(std::move(file)), directory_(std::move(directory)) {}

    SpoolDirectory::LinkResult linkTo(const std::string& name) override {
        return linkResult(file_.linkTo(directory_ + "/" + name));
    }

  private:
    AtomicFile file_;  // removes its temporary name when destroyed
    const std::string directory_;
};

}  // namespace

bool FileSpoolDirectory::create() {
    return createDirectories(path_, kDirectoryMode);
}

// An unreadable folder gives an empty list. isLink comes from the entry itself, but isRegular and
// size follow symlinks. A link to a regular file is therefore both, with the target's size, and an
// entry that vanishes between readdir and fstatat keeps both flags false.
std::vector<SpoolDirectory::File> FileSpoolDirectory::list() {
    std::vector<File> files;
    DIR* stream = ::opendir(path_.c_str());
    if (stream == nullptr) {
        return files;
    }
    while (const dirent* entry = ::readdir(stream)) {
        File file;
        file.name = entry->d_name;
        if (file.name == "." || file.name == "..") {
            continue;
        }
        struct stat info {};
        file.isLink = ::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(info.st_mode);
        if (::fstatat(::dirfd(stream), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
            file.isRegular = true;
            file.size = static_cast<std::size_t>(info.st_size);
        }
        files.push_back(std::move(file));
    }
    ::closedir(stream);
    return files;
}

std::unique_ptr<SpoolDirectory::StagedFile> FileSpoolDirectory::stage(
    const std::string& temporaryPrefix, std::string_view contents) {
    // The temporary file is created inside the spool folder, so the later hard link stays on the
    // same file system, which link(2) requires.
    auto staged = AtomicFile::stage(pathOf(temporaryPrefix), contents);
    if (!staged) {
        return nullptr;
    }
    return std::make_unique<StagedAtomicFile>(std::move(*staged), path_);
}

SpoolDirectory::LinkResult FileSpoolDirectory::link(const std::string& from,
                                                    const std::string& to) {
    // link(2) refuses an existing name with EEXIST instead of overwriting it, which is reported as
    // nameTaken.
    if (::link(pathOf(from).c_str(), pathOf(to).c_str()) == 0) {
        return LinkResult::linked;
    }
    return errno == EEXIST ? LinkResult::nameTaken : LinkResult::failed;
}

// The unlink result is not reported, so removing a name that is already gone is silent.
void FileSpoolDirectory::remove(const std::string& name) {
    ::unlink(pathOf(name).c_str());
}

void FileSpoolDirectory::sync() {
    // Syncs the folder so links and unlinks made before this call persist.
    syncDirectory(path_);
}

std::optional<std::string> FileSpoolDirectory::read(const std::string& name, std::size_t maxBytes) {
    FileReadResult file = readWholeFile(pathOf(name), maxBytes);
    if (file.status != FileReadStatus::read) {
        return std::nullopt;
    }
    return std::move(file.contents);
}

}  // namespace tovalo
