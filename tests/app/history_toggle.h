#pragma once

// The pinning commands as far as toggle-all needs them: the pinned window manager's own unpin-all
// and restore, recording who asked. For tests of the control commands and their front ends.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/pinning_commands.h"
#include "pinning/pinned_window_manager.h"

namespace tovalo::testing {

class HistoryToggle final : public PinningCommands {
  public:
    explicit HistoryToggle(std::shared_ptr<PinnedWindowManager> manager)
        : manager_(std::move(manager)) {}

    bool hasPinningPermissions() const override { return true; }
    void startSelectionFromShortcut() override {}
    void startSelectionFromMenu() override {}
    void startSelectionFromMainView() override {}
    void togglePinnedWindowsFromMenu() override {}
    void togglePinnedWindows(const std::string& source) override {
        sources.push_back(source);
        manager_->toggleAllWindows();
    }

    std::vector<std::string> sources;

  private:
    std::shared_ptr<PinnedWindowManager> manager_;
};

}  // namespace tovalo::testing
