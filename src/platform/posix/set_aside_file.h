#pragma once

// Moving a file the program will not use as it is out of the way, so that a fresh start cannot
// destroy what the user wrote. The file is renamed in its own folder to
// "<name>.set-aside-<UTC time as YYYYMMDDTHHMMSSZ>", with "-1", "-2", ... appended while that
// name is taken; an earlier copy is never replaced. Only the newest `keep` copies of a file
// stay: making a new one removes the oldest beyond that (never the new one), so a file that
// keeps coming back unusable cannot fill the folder. Names of any other form are never touched.
// Used by the preferences store; failures are reported by return value.

#include <cstddef>
#include <string>
#include <vector>

#include "base/clock.h"

namespace tovalo {

struct SetAsideResult {
    enum class Status {
        setAside,  // moved to `copyPath`
        gone,      // there was no file any more: nothing to protect
        failed,    // still in place; `error` says why
    };
    Status status = Status::failed;
    std::string copyPath;
    // Older copies removed to stay within the number kept, oldest first.
    std::vector<std::string> removedCopies;
    int error = 0;
};

SetAsideResult setFileAside(const std::string& path, WallTime now, std::size_t keep);

}  // namespace tovalo
