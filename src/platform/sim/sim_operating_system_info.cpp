/*
 * Every getter and setter takes the same mutex, so tests may change the version or languages while
 * other threads read them. Getters return copies taken under the lock.
 */
#include "platform/sim/sim_operating_system_info.h"

namespace tovalo::sim {

OperatingSystemVersion SimOperatingSystemInfo::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

void SimOperatingSystemInfo::setVersion(OperatingSystemVersion version) {
    std::lock_guard lock(mutex_);
    version_ = version;
}

std::vector<std::string> SimOperatingSystemInfo::preferredLanguages() const {
    std::lock_guard lock(mutex_);
    // The vector is copied while the lock is held, so a reader never sees a list that a concurrent
    // setPreferredLanguages has only half replaced.
    return languages_;
}

void SimOperatingSystemInfo::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(mutex_);
    languages_ = std::move(languages);
}

}  // namespace tovalo::sim
