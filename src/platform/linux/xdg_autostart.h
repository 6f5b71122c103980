#pragma once

// Launch at login on a Linux desktop: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/
// <application id>.desktop: the installed desktop entry's text with Exec naming this program's
// executable. Desktop sessions (GNOME, KDE, Xfce, LXQt, and the autostart helpers of bare window
// managers) start every such entry at login. The entry is written whole (staged and renamed) and
// removed on unregistering; a missing entry counts as unregistered. Earlier versions named the
// entry tovalo.desktop: it counts as registered, and is replaced or removed with the entry.
// Failures come back as errors of kLaunchAtLoginErrorDomain with the errno as code. Main thread.

#include <optional>
#include <string>

#include "platform/launch_at_login.h"
#include "platform/posix/xdg_paths.h"

namespace tovalo {

class XdgAutostart final : public LaunchAtLogin {
  public:
    static constexpr const char* kLegacyEntryName = "tovalo.desktop";

    // `executable`: the absolute path the entry starts; `entryName`: the entry's file name
    // ("<application id>.desktop"); `installedEntry`: the text of the program's desktop entry.
    XdgAutostart(XdgPaths paths, std::string executable, std::string entryName,
                 std::string installedEntry);

    std::optional<Error> registerAtLogin() override;
    std::optional<Error> unregisterAtLogin() override;
    bool isRegistered() const override;

    // Where the entry lives; nullopt when no configuration folder is known.
    std::optional<std::string> entryPath() const;
    // The entry's text: the installed entry with this Exec, enabled for autostart.
    std::string entryText() const;

    // `argument` as one Exec argument: bare when it has no reserved character, else in double
    // quotes with ", `, $ and \ escaped; "%" doubled; then escaped once more as a string value.
    static std::string execArgument(const std::string& argument);
    // This process's executable (/proc/self/exe); nullopt when it cannot be read.
    static std::optional<std::string> currentExecutable();

  private:
    std::optional<std::string> autostartFolder() const;

    const XdgPaths paths_;
    const std::string executable_;
    const std::string entryName_;
    const std::string installedEntry_;
};

}  // namespace tovalo
