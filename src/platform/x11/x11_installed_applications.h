#pragma once

// The installed applications of the desktop: its application desktop entries, read afresh at
// each scan through the one desktop-entry reader (DesktopEntryIndex), so the XDG rules apply
// as everywhere else — $XDG_DATA_HOME before $XDG_DATA_DIRS, an earlier folder's entry hiding a
// later one's of the same desktop-file id, Hidden and NoDisplay entries left out of the list.
// The desktop-file id stands for the bundle identifier, the entry's file for its path; names
// are the entry's Name in the interface language when it has one. Main thread.

#include <string>
#include <vector>

#include "platform/installed_applications.h"

namespace tovalo::x11 {

class X11InstalledApplications final : public InstalledApplications {
  public:
    // `dataDirectories` most important first (DesktopEntryIndex::dataDirectories).
    explicit X11InstalledApplications(std::vector<std::string> dataDirectories);

    std::vector<InstalledApplication> scan(std::string_view localeIdentifier) const override;
    // A .desktop file of type Application; below one of the data folders' "applications" it
    // gets that folder's desktop-file id, elsewhere its file name without ".desktop".
    std::optional<InstalledApplication> applicationAt(
        const std::string& path, std::string_view localeIdentifier) const override;
    std::optional<InstalledApplication> application(
        const std::string& bundleIdentifier, std::string_view localeIdentifier) const override;

    // The POSIX locale desktop entries name translations by: "zh-Hans" → "zh_CN", "en-GB" →
    // "en_GB".
    static std::string entryLocale(std::string_view localeIdentifier);

  private:
    const std::vector<std::string> dataDirectories_;
};

}  // namespace tovalo::x11
