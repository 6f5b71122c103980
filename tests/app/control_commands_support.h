#pragma once

// For tests of the control commands and their front ends: the commands over a scenario
// harness's program, and the pinning commands as far as toggle-all needs them.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_harness.h"
#include "app/control_commands.h"
#include "app/pinning_commands.h"
#include "pinning/pinned_window_manager.h"

namespace tovalo::testing {

// The pinned window manager's own unpin-all and restore, recording who asked.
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

inline std::shared_ptr<ControlCommands> makeControlCommands(
    AppHarness& app, std::shared_ptr<PinningCommands> pinningCommands = nullptr,
    std::shared_ptr<Permissions> permissions = nullptr) {
    return ControlCommands::create({
        .runtime = app.runtime,
        .pinnedWindowManager = app.root->pinnedWindowManager(),
        .captureContextProvider = app.root->captureContextProvider(),
        .windowServerInfo = app.root->windowServerInfo(),
        .bundleInfo = app.root->ports().bundleInfo,
        .pinningCommands = std::move(pinningCommands),
        .permissions = std::move(permissions),
        .preferences = app.root->ports().preferences,
    });
}

}  // namespace tovalo::testing
