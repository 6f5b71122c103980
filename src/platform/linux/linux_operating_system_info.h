#pragma once

// The user's languages from the locale environment, and the running kernel's version (uname release
// "6.1.0-18-amd64" → 6.1.0) as the operating-system version. Only its comparison with fixed
// thresholds is used (the light palette), and every Linux kernel sorts below them, so the light
// palette of the older desktop style applies.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/operating_system_info.h"

namespace tovalo {

class LinuxOperatingSystemInfo final : public OperatingSystemInfo {
  public:
    LinuxOperatingSystemInfo();
    OperatingSystemVersion version() const override { return version_; }
    // Read from the environment at each call.
    std::vector<std::string> preferredLanguages() const override;

    // "6.1.0-18-amd64" → {6, 1, 0}; missing or unreadable parts are 0.
    static OperatingSystemVersion parseRelease(std::string_view release);

    using Environment = std::function<std::optional<std::string>(const char* name)>;
    // The gettext rules for message languages: the locale is the first non-empty of LC_ALL,
    // LC_MESSAGES and LANG; the C or POSIX locale (or none) means no language at all, LANGUAGE
    // then included; otherwise LANGUAGE's colon-separated list comes first, then the locale's
    // own language. Codeset and modifier (".UTF-8", "@euro") are dropped.
    static std::vector<std::string> preferredLanguages(const Environment& environment);

  private:
    OperatingSystemVersion version_;
};

}  // namespace tovalo
