#pragma once

// Port: hands a verified package to the desktop's package installer. The program never
// replaces its own files: the installer asks the user and does the work. Any thread.

#include <string_view>

namespace tovalo {

class PackageInstaller {
  public:
    virtual ~PackageInstaller() = default;

    // Stores `bytes` under `fileName` (a plain name, no folders) and opens it with the
    // installer; false when either step fails.
    virtual bool install(std::string_view fileName, std::string_view bytes) = 0;
};

}  // namespace tovalo
