#pragma once

// The installed applications a test puts in place, each with an optional translated name per
// locale, and a count of scans so tests see when the screen looked again.

#include <map>
#include <string>
#include <vector>

#include "platform/installed_applications.h"

namespace tovalo::sim {

class SimInstalledApplications final : public InstalledApplications {
  public:
    std::vector<InstalledApplication> scan(std::string_view localeIdentifier) const override;
    std::optional<InstalledApplication> applicationAt(
        const std::string& path, std::string_view localeIdentifier) const override;
    std::optional<InstalledApplication> application(
        const std::string& bundleIdentifier, std::string_view localeIdentifier) const override;

    // Installs (or replaces, by identifier) an application; `localizedNames` by locale ("zh-Hans").
    void install(InstalledApplication application,
                 std::map<std::string, std::string> localizedNames = {});
    void uninstall(const std::string& bundleIdentifier);
    int scanCount() const { return scanCount_; }

  private:
    struct Entry {
        InstalledApplication application;
        std::map<std::string, std::string> localizedNames;
    };
    static InstalledApplication named(const Entry& entry, std::string_view localeIdentifier);

    std::vector<Entry> entries_;
    mutable int scanCount_ = 0;
};

}  // namespace tovalo::sim
