#pragma once

// Stands in for the window picker until the program has one: a selection ends at once, on the
// next turn of the main queue, as cancelled programmatically, so the pinning commands, the tray
// and the shortcuts work for everything else. Main thread.

#include <memory>

#include "base/debug_log.h"
#include "base/dispatch_runtime.h"
#include "picker/window_selection.h"

namespace tovalo {

class UnavailableWindowSelection final : public WindowSelection {
  public:
    explicit UnavailableWindowSelection(std::shared_ptr<DispatchRuntime> runtime)
        : runtime_(std::move(runtime)) {}

    void startSelection(Completion, Cancellation cancellation) override {
        TOVALO_DEBUG_LOG("Picker", "the window picker is not available in this build");
        runtime_->mainQueue()->async([cancellation = std::move(cancellation)] {
            if (cancellation) {
                cancellation(SelectionCancelReason::programmatic);
            }
        });
    }
    void cancelSelection(SelectionCancelReason) override {}
    bool isSelecting() const override { return false; }

  private:
    std::shared_ptr<DispatchRuntime> runtime_;
};

}  // namespace tovalo
