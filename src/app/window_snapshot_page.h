#pragma once

// Builds the window screen, with its own thumbnail loader, over the program's instances: what a
// main window's "Windows" page makes each time it is created. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/composition_root.h"
#include "app/window_snapshot_view.h"

namespace tovalo {

// `displayName` names a display's screen for its button (unset: "Unknown Display").
std::shared_ptr<WindowSnapshotView> makeWindowSnapshotView(
    const CompositionRoot& root,
    std::function<std::optional<std::string>(DisplayID)> displayName = {});

}  // namespace tovalo
