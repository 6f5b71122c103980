#pragma once

// Application icons by application identifier, kept for the life of the process so the picker
// asks the workspace once per application. Main thread.

#include <map>
#include <memory>
#include <string>

#include "platform/capture_types.h"
#include "platform/image.h"
#include "platform/workspace.h"

namespace tovalo {

class AppIconCache {
  public:
    explicit AppIconCache(std::shared_ptr<Workspace> workspace);

    // The icon of the window's application: a running instance's, else the installed
    // application's; nullptr without an application identifier or when none is found (nothing
    // is remembered then, so a later look may find it).
    ImageRef icon(const SCWindow& window);

    // The icon the HUD shows for an application without one of its own: the application found
    // by `appName`, else the generic application icon.
    ImageRef fallbackIcon(const std::string& appName) const;

  private:
    std::shared_ptr<Workspace> workspace_;
    std::map<std::string, ImageRef, std::less<>> icons_;
};

}  // namespace tovalo
