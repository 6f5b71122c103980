#pragma once

// Pinning commands that only note what was asked of them, with a permission switch.

#include <string>
#include <vector>

#include "app/pinning_commands.h"

namespace tovalo {

class FakeCommands final : public PinningCommands {
  public:
    bool hasPinningPermissions() const override { return permitted; }
    void startSelectionFromShortcut() override { calls.push_back("shortcut"); }
    void startSelectionFromMenu() override { calls.push_back("selectFromMenu"); }
    void startSelectionFromMainView() override { calls.push_back("mainView"); }
    void togglePinnedWindows(const std::string& source) override {
        calls.push_back("toggle " + source);
    }
    void togglePinnedWindowsFromMenu() override { calls.push_back("toggleFromMenu"); }

    bool permitted = true;
    std::vector<std::string> calls;
};

}  // namespace tovalo
