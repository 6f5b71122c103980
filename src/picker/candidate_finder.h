#pragma once

// Finds the window the picker offers at a pointer location: the window server's list front to
// back first, the nearest offered window second; then the display it lies on, its names, icon
// and whether it is excluded. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "base/geometry.h"
#include "capture/picker_shareable_content.h"
#include "capture/window_server_info.h"
#include "picker/app_icon_cache.h"
#include "picker/selection_candidate.h"
#include "picker/selection_screen_layout.h"
#include "picker/window_list_cache.h"
#include "platform/translator.h"

namespace tovalo {

class CandidateFinder {
  public:
    CandidateFinder(std::shared_ptr<WindowServerInfo> windowServerInfo,
                    std::shared_ptr<DispatchRuntime> runtime, std::shared_ptr<Workspace> workspace,
                    std::shared_ptr<Translator> translator);

    // Nothing without a window at or near the point, without a display, or when the window is
    // excluded and so is every window of the content, unless it is pinned (a pinned window can
    // always be unpinned).
    std::optional<SelectionCandidate> find(Point point, const PickerShareableContent& content,
                                           const std::set<WindowID>& overlayWindowIDs,
                                           const SelectionScreenLayout& layout,
                                           const std::function<bool(WindowID)>& isPinned);

    WindowListCache& windowListCache() { return listCache_; }
    AppIconCache& iconCache() { return icons_; }

  private:
    std::shared_ptr<WindowServerInfo> windowServerInfo_;
    std::shared_ptr<Translator> translator_;
    WindowListCache listCache_;
    AppIconCache icons_;
};

}  // namespace tovalo
