#pragma once

// Port to facts about the running operating system: its version, which selects between look
// variants (for example the light palette), and the user's preferred languages. Built by the
// composition root; safe to call from any thread.

#include <compare>
#include <string>
#include <vector>

namespace tovalo {

struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;

    // Compares major, then minor, then patch.
    friend constexpr auto operator<=>(const OperatingSystemVersion&,
                                      const OperatingSystemVersion&) = default;
};

class OperatingSystemInfo {
  public:
    virtual ~OperatingSystemInfo() = default;

    virtual OperatingSystemVersion version() const = 0;

    // The user's interface languages, most preferred first, as language tags ("zh_CN", "en_GB",
    // "de"); empty when the system names none.
    virtual std::vector<std::string> preferredLanguages() const = 0;
};

}  // namespace tovalo
