#pragma once

// Connects a panel's content to what the panel draws and hears: an overlay view's live picture
// and presented opacity go to the panel's video view, the pointer entering, leaving and pressing
// the panel go back to the view, and
// the overlay's control bar is put on the panel. Contents the backend does not know bind nothing.
// The binding ends when the returned subscription is dropped (the panel gets other content or
// closes).

#include <functional>
#include <memory>

#include "base/subscription.h"
#include "platform/platform_window.h"

namespace tovalo {
class OverlayControls;
class PinnedOverlayView;
}  // namespace tovalo

namespace tovalo::qt {

class QtPanel;

// Makes the controls of an overlay view; the binding draws them as the overlay's control bar.
using OverlayControlsMaker =
    std::function<std::shared_ptr<OverlayControls>(const std::shared_ptr<PinnedOverlayView>&)>;

// `makeControls` may be empty: the overlay then shows no control bar.
[[nodiscard]] Subscription bindPanelContent(QtPanel& panel,
                                            const std::shared_ptr<WindowContent>& content,
                                            const OverlayControlsMaker& makeControls = {});

}  // namespace tovalo::qt
