#pragma once

// The behaviour behind the control interface that scripts reach from outside the process: list
// the windows, pin and unpin one, unpin all, unpin or restore all, and report the status. It drives
// the same pinned window manager as the interface and reads windows from the same shareable content
// provider, so a window pinned from a script is pinned exactly as one chosen in the picker. Owned
// by whoever serves the control interface; the front end (the D-Bus service) only translates.
//
// Every call is safe from any thread and returns at once; its completion runs later on the main
// queue, exactly once, never inside the call. Completions of calls still running when the
// commands object is released are dropped.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/control_result.h"
#include "app/control_status.h"
#include "app/control_window_row.h"
#include "app/pinning_commands.h"
#include "app/selection_outcome.h"
#include "base/dispatch_runtime.h"
#include "base/preferences_store.h"
#include "capture/filtered_shareable_content.h"
#include "capture/window_capture_context_provider.h"
#include "capture/window_server_info.h"
#include "pinning/pinned_window_manager.h"
#include "platform/bundle_info.h"
#include "platform/permissions.h"

namespace tovalo {

class ControlCommands : public std::enable_shared_from_this<ControlCommands> {
  public:
    // All required except where marked optional.
    struct Dependencies {
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<PinnedWindowManager> pinnedWindowManager;
        // The capturable windows and displays.
        std::shared_ptr<WindowCaptureContextProvider> captureContextProvider;
        // Tells a window that exists but cannot be captured from an unknown ID.
        std::shared_ptr<WindowServerInfo> windowServerInfo;
        // The version for "status".
        std::shared_ptr<BundleInfo> bundleInfo;
        // Optional: runs "toggle-all" and "select" as the shortcut and the menu do (absent:
        // toggle-all fails as unavailable, select is refused).
        std::shared_ptr<PinningCommands> pinningCommands{};
        // Optional: "toggle-all" is refused without both grants (absent: granted).
        std::shared_ptr<Permissions> permissions{};
        // Optional: the global overlay opacity that overlays without their own follow (absent:
        // such overlays report the preference's default).
        std::shared_ptr<PreferencesStore> preferences{};
    };

    enum class PinOutcome {
        pinned,
        // The window was pinned before; nothing changed.
        alreadyPinned,
    };

    using ListCompletion = std::function<void(ControlResult<std::vector<ControlWindowRow>>)>;
    using PinCompletion = std::function<void(ControlResult<PinOutcome>)>;
    using UnpinCompletion = std::function<void(ControlResult<std::monostate>)>;
    // The windows that were unpinned, in ascending ID order.
    using UnpinAllCompletion = std::function<void(std::vector<WindowID>)>;
    using StatusCompletion = std::function<void(ControlStatus)>;
    // What a toggle-all changed, each in ascending ID order: at most one of them is non-empty.
    struct ToggleAllOutcome {
        std::vector<WindowID> unpinned;
        std::vector<WindowID> restored;
    };
    using ToggleAllCompletion = std::function<void(ControlResult<ToggleAllOutcome>)>;

    // How an interactive selection ended.
    using SelectOutcome = SelectionOutcome;
    using SelectCompletion = std::function<void(SelectOutcome)>;

    static std::shared_ptr<ControlCommands> create(Dependencies dependencies);

    ControlCommands(const ControlCommands&) = delete;
    ControlCommands& operator=(const ControlCommands&) = delete;

    // Fresh capturable windows plus every pinned window (a pinned source may be minimised or
    // hidden and so missing from the capturable ones), ordered by application name, then title,
    // then ID. Fails when the windows cannot be read.
    void list(ListCompletion completion);

    // Pins the window on the display it overlaps most (the first display when it overlaps none)
    // after a fresh read of the windows. A window already pinned succeeds as alreadyPinned.
    // Fails for an unknown ID, a window that cannot be captured (saying why where it can: one
    // of this program's overlays, the desktop), or unreadable windows.
    void pin(WindowID windowID, PinCompletion completion);

    // Unpins a pinned window; fails with notPinned otherwise.
    void unpin(WindowID windowID, UnpinCompletion completion);

    // Unpins every pinned window.
    void unpinAll(UnpinAllCompletion completion);

    // Unpins every pinned window and remembers them, or (with none pinned) restores those of the
    // last unpin-all with their settings: the pinning commands' toggle with source "ctl". Fails
    // with notPermitted when a permission is missing (nothing changes then).
    void toggleAll(ToggleAllCompletion completion);

    // The version, the pinned windows, and the settings of each overlay shown so far.
    void status(StatusCompletion completion);

    // Runs the window picker through the pinning commands, as the menu does (permission gate,
    // one selection at a time, fresh content, analytics with the trigger "ctl"). Completes when
    // the selection ends, however long the user takes.
    void select(SelectCompletion completion);

  private:
    explicit ControlCommands(Dependencies dependencies);

    // On the main queue, with the content of one refresh.
    ControlResult<std::vector<ControlWindowRow>> listFrom(
        const std::optional<FilteredShareableContent>& content) const;
    ControlResult<PinOutcome> pinFrom(WindowID windowID,
                                      const std::optional<FilteredShareableContent>& content);
    // The pinned windows' IDs, ascending.
    std::vector<WindowID> pinnedIDs() const;
    // Why a window missing from the capturable ones cannot be pinned: one of this program's
    // overlays, the desktop, some other window that cannot be captured, or no window at all.
    ControlError whyNotCapturable(WindowID windowID) const;
    // Refreshes the content and hands the first answer to `handle` on the main queue; the
    // provider may answer again (it retries while capture is declined), which is ignored.
    void withFreshContent(
        std::function<void(ControlCommands&, const std::optional<FilteredShareableContent>&)>
            handle);
    // Runs `work` with the commands in a later turn of the main queue.
    void onMainQueue(std::function<void(ControlCommands&)> work);

    const Dependencies deps_;
};

}  // namespace tovalo
