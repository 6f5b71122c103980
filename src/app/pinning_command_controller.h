#pragma once

// The pinning commands: the permission gate they share, the guard that lets one window
// selection run at a time, starting the picker on fresh shareable content, pinning or unpinning
// what it hands back, and the unpin/restore-all toggle, with their analytics events and debug
// lines. One instance, built by the composition root. Main thread; callbacks of the content
// refresh and of the picker hold the controller weakly and do nothing once it is gone.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/main_window_controller.h"
#include "app/pinning_commands.h"
#include "base/dispatch_runtime.h"
#include "capture/filtered_shareable_content.h"
#include "picker/window_selection.h"
#include "pinning/pinned_window_manager.h"
#include "platform/application.h"
#include "platform/permissions.h"
#include "telemetry/analytics_tracker.h"

namespace tovalo {

class PinningCommandController final
    : public PinningCommands,
      public std::enable_shared_from_this<PinningCommandController> {
  public:
    // Hands fresh content (nullopt on failure) to the callback on the main queue.
    using ContentRefresher =
        std::function<void(std::function<void(const std::optional<FilteredShareableContent>&)>)>;
    using SelectCallback = std::function<void(
        const SCWindow& window, const std::optional<SCDisplay>& display, bool isUnpin)>;
    using CancelCallback = std::function<void(SelectionCancelReason reason)>;

    // Required unless marked.
    struct Dependencies {
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<Permissions> permissions;
        // Activated when a selection starts.
        std::shared_ptr<Application> application;
        ContentRefresher refreshContent;
        std::shared_ptr<WindowSelection> picker;
        std::shared_ptr<PinnedWindowManager> pinnedWindowManager;
        std::shared_ptr<AnalyticsTracker> analytics;
        // Optional: closed when a selection starts.
        std::shared_ptr<MainWindowController> mainWindow{};
    };

    static constexpr const char* triggerMenu = "menu";
    static constexpr const char* triggerShortcut = "shortcut";
    static constexpr const char* triggerMainView = "main_view_button";
    static constexpr const char* triggerControl = "ctl";

    static std::shared_ptr<PinningCommandController> create(Dependencies dependencies);

    bool hasPinningPermissions() const override;
    void startSelectionFromShortcut() override;
    void startSelectionFromMenu() override;
    void startSelectionFromMainView() override;
    void togglePinnedWindows(const std::string& source) override;
    void togglePinnedWindowsFromMenu() override;
    void startSelectionFromControl(SelectionOutcomeHandler done) override;

    // Starts one selection: refused while another runs. Closes the main window, activates this
    // application and refreshes the content; with at least one display the picker starts.
    // `onSelect` runs before the guard is released, `onCancel` after. `onRefused` (optional)
    // hears why no picker started: another selection runs, or no display can be read.
    void beginWindowSelection(SelectCallback onSelect, CancelCallback onCancel,
                              std::function<void(std::string why)> onRefused = {});

    // Pins or unpins the picker's choice; a pin of a window already pinned does nothing.
    void handleSelectionResult(const SCWindow& window, const std::optional<SCDisplay>& display,
                               bool isUnpin, const std::string& trigger);

    // Closes the main window (and any other window titled "Tovalo") without letting the
    // application turn into an accessory. From another thread it moves itself to the main queue.
    void hideMainWindowForSelection();

    bool isSelecting() const { return selectionFlag_; }
    // True while hideMainWindowForSelection closes windows; the main window's close handler
    // reads it.
    bool isClosingForSelection() const { return closingForSelection_; }

  private:
    explicit PinningCommandController(Dependencies dependencies);
    void beginSelection(const std::string& trigger);
    void track(const char* event, ValueMap properties) const;

    Dependencies deps_;
    bool selectionFlag_ = false;
    bool closingForSelection_ = false;
};

}  // namespace tovalo
