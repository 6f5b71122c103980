#pragma once

// Port to the applications installed for the user, for the settings screen's list of excluded
// applications. On Linux the application desktop entries of $XDG_DATA_HOME and $XDG_DATA_DIRS
// (an earlier folder's entry hides a later one's of the same desktop-file id; hidden entries
// are left out), the desktop-file id standing for the bundle identifier; the simulated desktop
// answers what the test installed. Main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace tovalo {

struct InstalledApplication {
    // The desktop-file id on Linux ("org.example.Editor").
    std::string bundleIdentifier;
    // In the interface language when the entry has a translated name.
    std::string name;
    // The application's file (its .desktop entry on Linux); the workspace's icon for it.
    std::string path;

    friend bool operator==(const InstalledApplication&, const InstalledApplication&) = default;
};

class InstalledApplications {
  public:
    virtual ~InstalledApplications() = default;

    // Every installed application in no particular order, named for `localeIdentifier`
    // ("en", "zh-Hans"; empty: the untranslated names). Folders that do not exist or cannot be
    // read are skipped.
    virtual std::vector<InstalledApplication> scan(std::string_view localeIdentifier) const = 0;

    // The application a file the user chose stands for; nullopt when it is not an application
    // (on Linux: not a desktop entry of type Application).
    virtual std::optional<InstalledApplication> applicationAt(
        const std::string& path, std::string_view localeIdentifier) const = 0;

    // The installed application with that identifier; nullopt when none is.
    virtual std::optional<InstalledApplication> application(
        const std::string& bundleIdentifier, std::string_view localeIdentifier) const = 0;
};

}  // namespace tovalo
