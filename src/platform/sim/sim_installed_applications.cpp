/*
 * Holds the applications a test installs, in installation order, each with translated names keyed
 * by locale. scan, applicationAt and application all build their results through named, and scan
 * also bumps a counter that tests read. install removes any entry with the same bundle identifier
 * first, so each identifier appears once and a reinstalled application moves to the end of the
 * scan.
 */
#include "platform/sim/sim_installed_applications.h"

#include <algorithm>

namespace tovalo::sim {

InstalledApplication SimInstalledApplications::named(const Entry& entry,
                                                     std::string_view localeIdentifier) {
    InstalledApplication application = entry.application;
    // The locale must match a key exactly: a name stored under "zh-Hans" is not used for
    // "zh-Hans-CN" or "zh_Hans", and the entry's own name stays.
    if (auto it = entry.localizedNames.find(std::string(localeIdentifier));
        it != entry.localizedNames.end()) {
        application.name = it->second;
    }
    return application;
}

std::vector<InstalledApplication> SimInstalledApplications::scan(
    std::string_view localeIdentifier) const {
    // scanCount_ is mutable so that this const override can still count scans.
    ++scanCount_;
    std::vector<InstalledApplication> applications;
    for (const auto& entry : entries_) {
        applications.push_back(named(entry, localeIdentifier));
    }
    return applications;
}

std::optional<InstalledApplication> SimInstalledApplications::applicationAt(
    const std::string& path, std::string_view localeIdentifier) const {
    for (const auto& entry : entries_) {
        // Paths are compared as exact strings, and the first match in installation order is
        // returned.
        if (entry.application.path == path) {
            return named(entry, localeIdentifier);
        }
    }
    return std::nullopt;
}

std::optional<InstalledApplication> SimInstalledApplications::application(
    const std::string& bundleIdentifier, std::string_view localeIdentifier) const {
    for (const auto& entry : entries_) {
        if (entry.application.bundleIdentifier == bundleIdentifier) {
            return named(entry, localeIdentifier);
        }
    }
    return std::nullopt;
}

void SimInstalledApplications::install(InstalledApplication application,
                                       std::map<std::string, std::string> localizedNames) {
    uninstall(application.bundleIdentifier);
    entries_.push_back({std::move(application), std::move(localizedNames)});
}

void SimInstalledApplications::uninstall(const std::string& bundleIdentifier) {
    // Removes every entry with that identifier; an identifier that is not installed leaves the
    // list unchanged.
    std::erase_if(entries_, [&](const Entry& entry) {
        return entry.application.bundleIdentifier == bundleIdentifier;
    });
}

}  // namespace tovalo::sim
