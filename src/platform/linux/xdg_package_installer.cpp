/*
 * Saves a package's bytes into a private folder and hands the file to an opener program. install
 * checks the file name and creates the folder with mode 0700. It then writes a fresh 0600 file and
 * runs the opener with the path as its only argument. It succeeds only when the opener exits with
 * status 0.
 */
#include "platform/linux/xdg_package_installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace tovalo {
namespace {

bool writeAll(int fd, std::string_view bytes) {
    // write may accept fewer bytes than asked, so the loop continues from what remains. EINTR is
    // retried.
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

XdgPackageInstaller::XdgPackageInstaller(std::string directory, std::string opener)
    : directory_(std::move(directory)), opener_(std::move(opener)) {}

bool XdgPackageInstaller::install(std::string_view fileName, std::string_view bytes) {
    // Rejecting '/' and the dot names keeps the file directly inside directory_.
    if (fileName.empty() || fileName.find('/') != std::string_view::npos || fileName == "." ||
        fileName == "..") {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) {
        return false;
    }
    ::chmod(directory_.c_str(), 0700);
    const std::string path = directory_ + "/" + std::string(fileName);
    // A fresh file each time: an old one (or a link planted in its place) is never written through.
    ::unlink(path.c_str());
    // O_EXCL with O_NOFOLLOW makes the open fail, instead of following it, if anything appears at
    // the path after the unlink.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    // A partly written file is deleted so it is never handed to the opener.
    if (!written || !closed) {
        ::unlink(path.c_str());
        return false;
    }
    std::vector<char*> argv{opener_.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawnp searches PATH when opener_ has no slash, and the child inherits this
    // environment. It returns an error number rather than -1.
    if (::posix_spawnp(&child, opener_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // waitpid is retried on EINTR. The file stays in place after the opener finishes.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tovalo
