#pragma once

// Hands a package to the desktop's installer: writes it into a folder of ours (made when
// missing, readable by the user only) and opens it with xdg-open, which starts whatever the
// desktop installs packages with. Waits for the opener to return; any thread.

#include <string>

#include "platform/package_installer.h"

namespace tovalo {

class XdgPackageInstaller final : public PackageInstaller {
  public:
    // `opener` is run as `opener <file>` (looked up in PATH when it has no slash).
    explicit XdgPackageInstaller(std::string directory, std::string opener = "xdg-open");

    bool install(std::string_view fileName, std::string_view bytes) override;

  private:
    std::string directory_;
    std::string opener_;
};

}  // namespace tovalo
