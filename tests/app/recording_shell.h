/*
 * Each class implements one shell interface by appending a fixed string to the journal it shares
 * with the others, so a test can check the order of calls across all of them in one list. Only
 * RecordingGlobalShortcuts and RecordingMainWindowController keep state besides the journal: the
 * stored key-up handlers and the visible flag.
 */
#pragma once

// Recording stand-ins for the shell's parts that later subsystems build (status item, global
// shortcuts, main window, updater, pinning commands) and for the per-window stream controller.
// Each writes its calls into a shared CallJournal. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/call_journal.h"
#include "app/global_shortcuts.h"
#include "app/main_window_controller.h"
#include "app/pinning_commands.h"
#include "app/status_item_controller.h"
#include "app/update_controller.h"
#include "capture/window_stream_controller_factory.h"
#include "capture/window_stream_controlling.h"

namespace tovalo {

class RecordingStatusItemController final : public StatusItemController {
  public:
    explicit RecordingStatusItemController(std::shared_ptr<CallJournal> journal)
        : journal_(std::move(journal)) {}
    void configureStatusItem() override { journal_->record("statusItem.configure"); }
    void observeStatusBarIconToggle() override { journal_->record("statusItem.observeIconToggle"); }

  private:
    std::shared_ptr<CallJournal> journal_;
};

class RecordingGlobalShortcuts final : public GlobalShortcuts {
  public:
    explicit RecordingGlobalShortcuts(std::shared_ptr<CallJournal> journal)
        : journal_(std::move(journal)) {}

    // A second registration under the same name replaces the earlier handler, but both calls are
    // journaled.
    void registerShortcut(const std::string& name, KeyUpHandler onKeyUp) override {
        journal_->record("shortcuts.register " + name);
        handlers_[name] = std::move(onKeyUp);
    }
    void observePreferenceChanges() override {
        journal_->record("shortcuts.observePreferenceChanges");
    }

    // Releases the recorded combination of `name`; false when nothing is registered under it.
    bool release(const std::string& name) const {
        const auto it = handlers_.find(name);
        if (it == handlers_.end()) {
            return false;
        }
        // Runs the handler at once on the caller's stack, so any effects it has are visible as
        // soon as release returns.
        it->second();
        return true;
    }

  private:
    std::shared_ptr<CallJournal> journal_;
    std::map<std::string, KeyUpHandler> handlers_;
};

class RecordingMainWindowController final : public MainWindowController {
  public:
    explicit RecordingMainWindowController(std::shared_ptr<CallJournal> journal)
        : journal_(std::move(journal)) {}

    void showMainWindow() override {
        journal_->record("mainWindow.show");
        visible = true;
    }
    bool isMainWindowVisible() const override { return visible; }
    // The lambda holds its own shared pointer to the journal, so it can record the removal even
    // after this controller is gone.
    ObserverToken observeWindowsBecomingKey() override {
        journal_->record("mainWindow.observeWindowsBecomingKey");
        return ObserverToken(
            [journal = journal_] { journal->record("mainWindow.windowObserverRemoved"); });
    }
    void applyThemeToMainWindow() override { journal_->record("mainWindow.applyTheme"); }
    bool closeMainWindowForSelection() override {
        journal_->record("mainWindow.closeForSelection");
        // Returns whether the window was visible before the call and leaves it hidden: the first
        // call after showMainWindow returns true, and any later one returns false.
        return std::exchange(visible, false);
    }

    // Public so that tests can set the starting visibility, as the pinning tests do before a
    // start.
    bool visible = false;

  private:
    std::shared_ptr<CallJournal> journal_;
};

class RecordingUpdateController final : public UpdateController {
  public:
    explicit RecordingUpdateController(std::shared_ptr<CallJournal> journal)
        : journal_(std::move(journal)) {}
    void configureUpdatePreferences() override { journal_->record("updates.configure"); }
    void checkForUpdatesAtLaunch() override { journal_->record("updates.checkAtLaunch"); }

  private:
    std::shared_ptr<CallJournal> journal_;
};

class RecordingPinningCommands final : public PinningCommands {
  public:
    explicit RecordingPinningCommands(std::shared_ptr<CallJournal> journal)
        : journal_(std::move(journal)) {}
    // Reports permissions as granted in every state; this query is not journaled.
    bool hasPinningPermissions() const override { return true; }
    void startSelectionFromShortcut() override {
        journal_->record("commands.startSelectionFromShortcut");
    }
    void startSelectionFromMenu() override { journal_->record("commands.startSelectionFromMenu"); }
    void startSelectionFromMainView() override {
        journal_->record("commands.startSelectionFromMainView");
    }
    void togglePinnedWindows(const std::string& source) override {
        // The source follows after a space: togglePinnedWindows("shortcut") records
        // "commands.togglePinnedWindows shortcut".
        journal_->record("commands.togglePinnedWindows " + source);
    }
    void togglePinnedWindowsFromMenu() override {
        journal_->record("commands.togglePinnedWindowsFromMenu");
    }

  private:
    std::shared_ptr<CallJournal> journal_;
};

}  // namespace tovalo
