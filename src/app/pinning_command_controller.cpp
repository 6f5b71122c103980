/*
 * Runs the pinning commands. Each entry point checks both permissions, then goes through
 * beginSelection or startSelectionFromControl into beginWindowSelection, which sets
 * selectionFlag_, closes the main window, activates the application, refreshes content and starts
 * the picker. The picker's choice returns through the caller's onSelect into
 * handleSelectionResult, which unpins, ignores, or presents an overlay through the pinned window
 * manager. selectionFlag_ is the state every path shares: it is set before the refresh and cleared
 * on content without displays, after onSelect, or before onCancel.
 */
#include "app/pinning_command_controller.h"

#include <cstdint>
#include <utility>
#include <variant>

#include "base/debug_log.h"
#include "telemetry/analytics_event.h"

namespace tovalo {

namespace {

constexpr const char* kLogTag = "AppDelegate";
// The main window's title, by which other copies of it are recognised too.
constexpr const char* kMainWindowTitle = "Tovalo";

const char* boolText(bool value) {
    return value ? "true" : "false";
}

Value windowIDValue(WindowID windowID) {
    return Value(static_cast<std::int64_t>(windowID));
}

}  // namespace

PinningCommandController::PinningCommandController(Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

std::shared_ptr<PinningCommandController> PinningCommandController::create(
    Dependencies dependencies) {
    return std::shared_ptr<PinningCommandController>(
        new PinningCommandController(std::move(dependencies)));
}

// Both grants are read on every call and never cached, so a change to either counts from the next
// command. Only a missing grant is logged, and the line names which one.
bool PinningCommandController::hasPinningPermissions() const {
    const bool screenRecording = deps_.permissions->isScreenRecordingGranted();
    const bool accessibility = deps_.permissions->isAccessibilityGranted();
    if (!screenRecording || !accessibility) {
        TOVALO_DEBUG_LOG(
            kLogTag, std::string("Missing permissions for pinning. Screen recording: ") +
                         boolText(screenRecording) + ", accessibility: " + boolText(accessibility));
    }
    return screenRecording && accessibility;
}

// When there is no tracker, events are dropped while the command itself still runs.
void PinningCommandController::track(const char* event, ValueMap properties) const {
    if (deps_.analytics) {
        deps_.analytics->track(event, properties);
    }
}

// The click event is sent before the permission check, so a blocked attempt is still counted.
void PinningCommandController::startSelectionFromMenu() {
    track(AnalyticsEvent::statusBarMenuClick, {{"item", "select_window_to_pin"}});
    if (hasPinningPermissions()) {
        beginSelection(triggerMenu);
    } else {
        TOVALO_DEBUG_LOG(kLogTag, "Blocked window selection from menu: missing permissions");
    }
}

void PinningCommandController::startSelectionFromShortcut() {
    if (hasPinningPermissions()) {
        beginSelection(triggerShortcut);
    } else {
        TOVALO_DEBUG_LOG(kLogTag, "Blocked window selection: missing permissions");
    }
}

void PinningCommandController::startSelectionFromMainView() {
    if (hasPinningPermissions()) {
        beginSelection(triggerMainView);
    } else {
        TOVALO_DEBUG_LOG(kLogTag,
                         "Blocked window selection (main view button): missing permissions");
    }
}

void PinningCommandController::beginSelection(const std::string& trigger) {
    // Results arrive after this call returns. The weak pointer makes them do nothing once the
    // controller is gone.
    std::weak_ptr<PinningCommandController> weak = weak_from_this();
    beginWindowSelection(
        [weak, trigger](const SCWindow& window, const std::optional<SCDisplay>& display,
                        bool isUnpin) {
            if (auto self = weak.lock()) {
                self->handleSelectionResult(window, display, isUnpin, trigger);
            }
        },
        [weak, trigger](SelectionCancelReason reason) {
            if (auto self = weak.lock()) {
                self->track(AnalyticsEvent::selectionCancelled,
                            {{"trigger", trigger}, {"reason", std::string(rawValue(reason))}});
            }
        });
}

void PinningCommandController::startSelectionFromControl(SelectionOutcomeHandler done) {
    using Kind = SelectionOutcome::Kind;
    // Answers are posted, so `done` never runs inside this call.
    auto answer = [runtime = deps_.runtime, done](SelectionOutcome outcome) {
        runtime->mainQueue()->async([done, outcome = std::move(outcome)] { done(outcome); });
    };
    if (!hasPinningPermissions()) {
        TOVALO_DEBUG_LOG(kLogTag, "Blocked window selection from ctl: missing permissions");
        answer(SelectionOutcome{Kind::refused, 0,
                                "screen capture or window management is not available"});
        return;
    }
    std::weak_ptr<PinningCommandController> weak = weak_from_this();
    beginWindowSelection(
        [weak, answer](const SCWindow& window, const std::optional<SCDisplay>& display,
                       bool isUnpin) {
            if (auto self = weak.lock()) {
                self->handleSelectionResult(window, display, isUnpin, triggerControl);
            }
            // This answer is sent whether or not the controller still exists. The kind follows
            // isUnpin, and the ID is the chosen window's, with no text.
            answer(SelectionOutcome{isUnpin ? Kind::unpinned : Kind::pinned, window.windowID, {}});
        },
        [weak, answer](SelectionCancelReason reason) {
            if (auto self = weak.lock()) {
                self->track(
                    AnalyticsEvent::selectionCancelled,
                    {{"trigger", triggerControl}, {"reason", std::string(rawValue(reason))}});
            }
            answer(SelectionOutcome{Kind::cancelled, 0, std::string(rawValue(reason))});
        },
        [answer](std::string why) {
            answer(SelectionOutcome{Kind::refused, 0, std::move(why)});
        });
}

void PinningCommandController::beginWindowSelection(
    SelectCallback onSelect, CancelCallback onCancel,
    std::function<void(std::string why)> onRefused) {
    // A second request while a selection is open closes nothing and refreshes nothing. Only
    // callers that pass onRefused, such as the control path, learn why it was refused.
    if (selectionFlag_) {
        TOVALO_DEBUG_LOG(kLogTag, "Window selection already in progress");
        if (onRefused) {
            onRefused("a window selection is already running");
        }
        return;
    }
    // The flag is set before anything asynchronous starts, so a request that arrives during the
    // content refresh is already refused.
    selectionFlag_ = true;
    // Off the main thread, hideMainWindowForSelection only posts itself. The close can then happen
    // after this activation and after the refresh has started.
    hideMainWindowForSelection();
    deps_.application->activate(true);

    std::weak_ptr<PinningCommandController> weak = weak_from_this();
    deps_.refreshContent(
        [weak, onSelect = std::move(onSelect), onCancel = std::move(onCancel),
         onRefused = std::move(onRefused)](const std::optional<FilteredShareableContent>& content) {
            auto self = weak.lock();
            if (!self || !self->selectionFlag_) {
                return;
            }
            // A list with no displays is treated like nullopt. The guard is released at once so
            // that a later request can start.
            if (!content || content->displays.empty()) {
                self->selectionFlag_ = false;
                TOVALO_DEBUG_LOG(kLogTag, "No selectable windows available");
                if (onRefused) {
                    onRefused("no window or display can be read");
                }
                return;
            }
            self->deps_.picker->startSelection(
                [weak, onSelect](const SelectionResult& result) {
                    if (const auto* pin = std::get_if<SelectionPin>(&result)) {
                        onSelect(pin->window, pin->display, false);
                    } else {
                        onSelect(std::get<SelectionUnpin>(result).window, std::nullopt, true);
                    }
                    // Because the guard is still set while onSelect runs, a selection started from
                    // inside onSelect is refused.
                    if (auto owner = weak.lock()) {
                        owner->selectionFlag_ = false;
                    }
                },
                [weak, onCancel](SelectionCancelReason reason) {
                    auto owner = weak.lock();
                    if (!owner) {
                        return;
                    }
                    // If the controller is gone, onCancel is not called at all. Otherwise the
                    // guard is already clear when onCancel runs, so a new selection started from
                    // the cancel handler is not refused.
                    owner->selectionFlag_ = false;
                    onCancel(reason);
                });
        });
}

void PinningCommandController::handleSelectionResult(const SCWindow& window,
                                                     const std::optional<SCDisplay>& display,
                                                     bool isUnpin, const std::string& trigger) {
    auto& manager = *deps_.pinnedWindowManager;
    const WindowID windowID = window.windowID;
    if (isUnpin) {
        manager.close(windowID);
        TOVALO_DEBUG_LOG(kLogTag, "Unpinned window: " + std::to_string(windowID));
        track(AnalyticsEvent::selectionUnpin,
              {{"window_id", windowIDValue(windowID)}, {"trigger", trigger}});
        return;
    }
    // Picking a window that is already pinned does nothing and sends no event.
    if (manager.isPinned(windowID)) {
        TOVALO_DEBUG_LOG(kLogTag, "Window already pinned: " + std::to_string(windowID));
        return;
    }
    if (!display) {
        // A pin always names its display; without one there is nowhere to place the overlay.
        return;
    }
    manager.present(window, *display, std::nullopt);
    TOVALO_DEBUG_LOG(kLogTag, "Pinned window: " + std::to_string(windowID));
    track(AnalyticsEvent::selectionPin,
          {{"window_id", windowIDValue(windowID)}, {"trigger", trigger}});
}

void PinningCommandController::hideMainWindowForSelection() {
    // Window work happens on the main thread. Off it, the call re-posts itself and returns, so the
    // closing happens later, and only if the controller still exists.
    if (!deps_.runtime->isMainThread()) {
        std::weak_ptr<PinningCommandController> weak = weak_from_this();
        deps_.runtime->mainQueue()->async([weak] {
            if (auto self = weak.lock()) {
                self->hideMainWindowForSelection();
            }
        });
        return;
    }
    // The flag is set only around the closes below, so a close handler running inside them can
    // tell a close for selection from any other.
    closingForSelection_ = true;
    if (deps_.mainWindow) {
        deps_.mainWindow->closeMainWindowForSelection();
    }
    // Any open window with the main window's title is closed as well, even when no main window
    // controller was given.
    for (const auto& window : deps_.application->windows()) {
        if (window && !window->isClosed() && window->title() == kMainWindowTitle) {
            window->close();
        }
    }
    closingForSelection_ = false;
}

void PinningCommandController::togglePinnedWindows(const std::string& source) {
    if (hasPinningPermissions()) {
        deps_.pinnedWindowManager->toggleAllWindows();
        TOVALO_DEBUG_LOG(kLogTag, "Toggled pinned windows from " + source);
    } else {
        TOVALO_DEBUG_LOG(kLogTag,
                         "Blocked toggle pinned windows (" + source + "): missing permissions");
    }
}

void PinningCommandController::togglePinnedWindowsFromMenu() {
    // As with the menu's selection, the click is counted before the permission check.
    track(AnalyticsEvent::statusBarMenuClick, {{"item", "toggle_pinned_windows"}});
    togglePinnedWindows(triggerMenu);
}

}  // namespace tovalo
