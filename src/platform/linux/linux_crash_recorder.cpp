#include "platform/linux/linux_crash_recorder.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/crash_record.h"
#include "platform/linux/crash_signal_handler.h"
#include "platform/posix/atomic_file.h"

namespace tovalo {

namespace {

constexpr std::string_view kCrashRecordPrefix = "crash-";
constexpr std::string_view kCrashRecordSuffix = ".record";
// A crash record holds a few hundred frames at most; anything larger is not one.
constexpr std::size_t kMaxCrashRecordBytes = 1024 * 1024;

// Crash records are read without blocking: a FIFO in the spool must not hang the start.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    auto result = readWholeFile(path, limit);
    if (result.status != FileReadStatus::read) {
        return std::nullopt;
    }
    return std::move(result.contents);
}

}  // namespace

LinuxCrashRecorder::LinuxCrashRecorder(std::string directory) : directory_(std::move(directory)) {}

bool LinuxCrashRecorder::install() {
    // The handler cannot create folders: make sure the record's folder exists now, before a
    // crash early in a first run could need it.
    std::error_code ignored;
    std::filesystem::create_directories(directory_, ignored);
    const std::string path = directory_ + "/" + std::string(kCrashRecordPrefix) +
                             std::to_string(::getpid()) + "-" +
                             newErrorReportEventId().substr(0, 8) + std::string(kCrashRecordSuffix);
    if (!CrashSignalHandler::install(path)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    recordPath_ = path;
    return true;
}

void LinuxCrashRecorder::uninstall() {
    CrashSignalHandler::uninstall();
}

std::string LinuxCrashRecorder::recordPath() const {
    std::lock_guard lock(mutex_);
    return recordPath_;
}

void LinuxCrashRecorder::setScope(const std::string& environment, const std::string& release,
                                  const std::optional<ReportUser>& user) {
    CrashSignalHandler::setContext(crashContextLine(environment, release, user));
}

void LinuxCrashRecorder::noteFatalReportStored() {
    CrashSignalHandler::noteFatalReportStored();
}

void LinuxCrashRecorder::takeEarlierCrashes(
    const std::function<ErrorReportEvent()>& defaults,
    const std::function<void(const ErrorReportEvent&)>& report) {
    std::vector<std::string> paths;
    if (DIR* stream = ::opendir(directory_.c_str())) {
        while (const dirent* entry = ::readdir(stream)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(kCrashRecordPrefix) && name.ends_with(kCrashRecordSuffix)) {
                paths.push_back(directory_ + "/" + std::string(name));
            }
        }
        ::closedir(stream);
    }
    const std::string ownPath = recordPath();
    for (const auto& path : paths) {
        if (path == ownPath) {
            continue;
        }
        const auto text = readSmallFile(path, kMaxCrashRecordBytes);
        if (const auto record = text ? CrashRecord::parse(*text) : std::nullopt) {
            report(crashReportEvent(*record, defaults()));
        }
        // Converted, or not a record that could ever be: either way it is done with.
        ::unlink(path.c_str());
    }
}

}  // namespace tovalo
