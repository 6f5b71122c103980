#pragma once

// The pinning commands that the global shortcuts (through the application delegate), the status
// menu and the thumbnail screen run: start the window picker, and unpin or restore all pinned
// windows. Every command first checks both permissions without prompting. The commands
// subsystem implements it; the composition root owns the one instance. Main thread.

#include <string>

#include "app/selection_outcome.h"

namespace tovalo {

class PinningCommands {
  public:
    virtual ~PinningCommands() = default;

    // Screen recording and accessibility both granted; checked afresh, never prompting.
    virtual bool hasPinningPermissions() const = 0;

    // Each starts the window picker when both permissions are granted; they differ in the
    // trigger their analytics and debug lines name. The menu's also sends its click event.
    virtual void startSelectionFromShortcut() = 0;
    virtual void startSelectionFromMenu() = 0;
    virtual void startSelectionFromMainView() = 0;

    // Unpins every pinned window, or restores those of the last unpin-all. `source` says what
    // asked for it ("menu", "shortcut").
    virtual void togglePinnedWindows(const std::string& source) = 0;
    // The menu item: its click event, then togglePinnedWindows("menu").
    virtual void togglePinnedWindowsFromMenu() = 0;

    // The control interface's "select": the menu's selection with the trigger "ctl", telling
    // `done` (exactly once, later, on the main thread) how it ended or why it did not start.
    virtual void startSelectionFromControl(SelectionOutcomeHandler done) {
        done(SelectionOutcome{SelectionOutcome::Kind::refused, 0, "no window picker here"});
    }
};

}  // namespace tovalo
