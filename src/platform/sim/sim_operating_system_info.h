#pragma once

// The simulated operating system's version and languages; tests set them to select
// version-dependent looks and the system interface language (English unless told).

#include <mutex>

#include "platform/operating_system_info.h"

namespace tovalo::sim {

class SimOperatingSystemInfo final : public OperatingSystemInfo {
  public:
    explicit SimOperatingSystemInfo(OperatingSystemVersion version = {}) : version_(version) {}

    OperatingSystemVersion version() const override;
    void setVersion(OperatingSystemVersion version);
    std::vector<std::string> preferredLanguages() const override;
    void setPreferredLanguages(std::vector<std::string> languages);

  private:
    mutable std::mutex mutex_;
    OperatingSystemVersion version_;
    std::vector<std::string> languages_{"en_US"};
};

}  // namespace tovalo::sim
