/*
 * Answers the control commands on the main queue and hands each result to the caller's completion.
 * List and pin first ask the capture context provider for fresh window content; unpin, unpin-all,
 * toggle-all, status and select run directly. Both queue hops capture only a weak pointer to the
 * object, so work queued after it is released is dropped with its completion uncalled. Failures
 * come back as ControlError values carrying a code and a sentence for the user.
 */
#include "app/control_commands.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "capture/window_list_utilities.h"
#include "prefs/preferences.h"

namespace tovalo {
namespace {

// Reported as the version when the bundle has no short version string.
const char* const kUnknownVersion = "?";

// An untitled window gets kUntitledWindowTitle in place of a title.
ControlWindowRow rowFor(const SCWindow& window, bool isPinned) {
    return ControlWindowRow{
        window.windowID, WindowListUtilities::presentedAppName(window),
        WindowListUtilities::presentedTitle(window).value_or(kUntitledWindowTitle), isPinned};
}

ControlError contentUnavailable() {
    return ControlError{ControlErrorCode::contentUnavailable,
                        "the windows cannot be read (screen capture is unavailable or no "
                        "display is connected)"};
}

}  // namespace

// Always made through a shared_ptr, because both queue hops take weak_from_this. An object not
// owned this way would yield an empty weak pointer and never run any command.
std::shared_ptr<ControlCommands> ControlCommands::create(Dependencies dependencies) {
    return std::shared_ptr<ControlCommands>(new ControlCommands(std::move(dependencies)));
}

ControlCommands::ControlCommands(Dependencies dependencies) : deps_(std::move(dependencies)) {}

void ControlCommands::list(ListCompletion completion) {
    withFreshContent(
        [completion = std::move(completion)](
            ControlCommands& self, const std::optional<FilteredShareableContent>& content) {
            completion(self.listFrom(content));
        });
}

void ControlCommands::pin(WindowID windowID, PinCompletion completion) {
    withFreshContent(
        [windowID, completion = std::move(completion)](
            ControlCommands& self, const std::optional<FilteredShareableContent>& content) {
            completion(self.pinFrom(windowID, content));
        });
}

void ControlCommands::unpin(WindowID windowID, UnpinCompletion completion) {
    onMainQueue([windowID, completion = std::move(completion)](ControlCommands& self) {
        auto& manager = *self.deps_.pinnedWindowManager;
        // Unpinning a window that is not pinned fails with notPinned instead of succeeding
        // silently.
        if (!manager.isPinned(windowID)) {
            completion(ControlResult<std::monostate>::failure(
                ControlError{ControlErrorCode::notPinned,
                             "window " + std::to_string(windowID) + " is not pinned"}));
            return;
        }
        // On the main thread the manager unpins at once.
        manager.close(windowID);
        completion(ControlResult<std::monostate>::success({}));
    });
}

void ControlCommands::unpinAll(UnpinAllCompletion completion) {
    onMainQueue([completion = std::move(completion)](ControlCommands& self) {
        auto& manager = *self.deps_.pinnedWindowManager;
        // IDs are gathered before closeAll runs, so the answer lists the windows pinned at that
        // moment.
        std::vector<WindowID> unpinned;
        for (const auto& [windowID, entry] : manager.pinnedWindows().get()) {
            unpinned.push_back(windowID);
        }
        manager.closeAll();
        completion(std::move(unpinned));
    });
}

void ControlCommands::toggleAll(ToggleAllCompletion completion) {
    onMainQueue([completion = std::move(completion)](ControlCommands& self) mutable {
        using Result = ControlResult<ToggleAllOutcome>;
        // Without pinning commands there is nothing to toggle, so the request fails with
        // unavailable.
        if (!self.deps_.pinningCommands) {
            completion(Result::failure(ControlError{
                ControlErrorCode::unavailable, "unpinning and restoring all is not available"}));
            return;
        }
        // With no permissions port the check is skipped. Otherwise screen capture is tested first,
        // so when both are missing the message names the capture requirement.
        if (const auto& permissions = self.deps_.permissions) {
            const bool screen = permissions->isScreenRecordingGranted();
            const bool accessibility = permissions->isAccessibilityGranted();
            if (!screen || !accessibility) {
                completion(Result::failure(ControlError{
                    ControlErrorCode::notPermitted,
                    std::string("pinning is not permitted here: ") +
                        (!screen ? "the X server cannot capture windows (it needs Composite, "
                                   "DAMAGE and RENDER)"
                                 : "no EWMH window manager is running")}));
                return;
            }
        }
        // The outcome comes from comparing sorted ID sets before and after one more main-queue
        // turn. With before {3, 7} and after {7, 9}, 3 is reported unpinned and 9 restored.
        auto before = self.pinnedIDs();
        self.deps_.pinningCommands->togglePinnedWindows("ctl");
        // Restored windows are presented on the main queue; they are all there a turn later.
        self.onMainQueue([before = std::move(before),
                          completion = std::move(completion)](ControlCommands& later) {
            const auto after = later.pinnedIDs();
            ToggleAllOutcome outcome;
            std::ranges::set_difference(before, after, std::back_inserter(outcome.unpinned));
            std::ranges::set_difference(after, before, std::back_inserter(outcome.restored));
            completion(Result::success(std::move(outcome)));
        });
    });
}

// Sorted because set_difference in toggleAll needs ordered ranges.
std::vector<WindowID> ControlCommands::pinnedIDs() const {
    std::vector<WindowID> ids;
    for (const auto& [windowID, entry] : deps_.pinnedWindowManager->pinnedWindows().get()) {
        ids.push_back(windowID);
    }
    std::ranges::sort(ids);
    return ids;
}

void ControlCommands::status(StatusCompletion completion) {
    onMainQueue([completion = std::move(completion)](ControlCommands& self) {
        // Starts with the unknown version and empty lists; a version value that is not a string
        // also leaves it unknown.
        ControlStatus status{kUnknownVersion, {}, {}};
        if (auto value = self.deps_.bundleInfo->infoValue(BundleInfoKey::shortVersion)) {
            if (auto version = value->asString()) {
                status.version = std::move(*version);
            }
        }
        auto& manager = *self.deps_.pinnedWindowManager;
        // Without a preferences store, the built-in default opacity stands in for the stored one.
        // An overlay with its own opacity reports that instead.
        const double globalOpacity = self.deps_.preferences
                                         ? Preferences::overlayOpacity(*self.deps_.preferences)
                                         : PreferenceDefault::overlayOpacity;
        for (const auto& [windowID, entry] : manager.pinnedWindows().get()) {
            status.pinnedWindowIDs.push_back(windowID);
            // An overlay reports its settings once shown; until then there is nothing to say.
            const auto state = manager.overlayStates().find(windowID);
            if (state != manager.overlayStates().end()) {
                status.overlays.push_back({windowID, state->second.opacity.value_or(globalOpacity),
                                           state->second.activationMode});
            }
        }
        completion(std::move(status));
    });
}

void ControlCommands::select(SelectCompletion completion) {
    onMainQueue([completion = std::move(completion)](ControlCommands& self) {
        // Without pinning commands, the selection is refused at once.
        if (!self.deps_.pinningCommands) {
            completion(SelectOutcome{SelectOutcome::Kind::refused, 0,
                                     "this program has no window picker"});
            return;
        }
        self.deps_.pinningCommands->startSelectionFromControl(completion);
    });
}

// Pinned windows the fresh content no longer lists are added from the manager's stored entries, so
// the listing shows every pinned window.
ControlResult<std::vector<ControlWindowRow>> ControlCommands::listFrom(
    const std::optional<FilteredShareableContent>& content) const {
    using Result = ControlResult<std::vector<ControlWindowRow>>;
    if (!content) {
        return Result::failure(contentUnavailable());
    }
    // const auto copies the pinned map, so the listing works from one snapshot.
    const auto pinned = deps_.pinnedWindowManager->pinnedWindows().get();
    std::vector<SCWindow> windows = content->windows;
    for (const auto& [windowID, entry] : pinned) {
        const bool listed = std::ranges::any_of(
            windows, [id = windowID](const SCWindow& w) { return w.windowID == id; });
        if (!listed) {
            windows.push_back(entry.window);
        }
    }
    // Ties in window order are broken by ID so the sort is a strict, repeatable order. Two windows
    // equal by windowOrderLess come out lower ID first.
    std::ranges::sort(windows, [](const SCWindow& a, const SCWindow& b) {
        if (WindowListUtilities::windowOrderLess(a, b)) {
            return true;
        }
        if (WindowListUtilities::windowOrderLess(b, a)) {
            return false;
        }
        return a.windowID < b.windowID;
    });
    std::vector<ControlWindowRow> rows;
    rows.reserve(windows.size());
    for (const auto& window : windows) {
        rows.push_back(rowFor(window, pinned.contains(window.windowID)));
    }
    return Result::success(std::move(rows));
}

ControlResult<ControlCommands::PinOutcome> ControlCommands::pinFrom(
    WindowID windowID, const std::optional<FilteredShareableContent>& content) {
    using Result = ControlResult<PinOutcome>;
    auto& manager = *deps_.pinnedWindowManager;
    // Checked first: a pinned source may have left the capturable windows (minimised).
    if (manager.isPinned(windowID)) {
        return Result::success(PinOutcome::alreadyPinned);
    }
    // Displays must be present, since a window without a best display falls back to the first one.
    if (!content || content->displays.empty()) {
        return Result::failure(contentUnavailable());
    }
    const auto window = std::ranges::find_if(
        content->windows, [windowID](const SCWindow& w) { return w.windowID == windowID; });
    if (window == content->windows.end()) {
        return Result::failure(whyNotCapturable(windowID));
    }
    // When bestDisplayID finds nothing, the predicate never matches and the first display is used.
    const auto displayID = WindowListUtilities::bestDisplayID(*window, content->displays);
    auto display = std::ranges::find_if(content->displays, [&](const SCDisplay& d) {
        return displayID && d.displayID == *displayID;
    });
    // A window on no display still gets an overlay, on the first display.
    if (display == content->displays.end()) {
        display = content->displays.begin();
    }
    manager.present(*window, *display);
    return Result::success(PinOutcome::pinned);
}

// Explains a window missing from the capturable list, trying the most specific cause first. The
// order is: one of the program's own overlays, a window the server does not know, the desktop,
// then a general refusal.
ControlError ControlCommands::whyNotCapturable(WindowID windowID) const {
    const std::string id = std::to_string(windowID);
    const auto refused = [&](const std::string& why) {
        return ControlError{ControlErrorCode::notCapturable, "window " + id + " " + why};
    };
    // Overlays are found by their own number: a window server need not list them.
    for (const auto& [source, entry] : deps_.pinnedWindowManager->pinnedWindows().get()) {
        if (entry.panel && entry.panel->windowNumber() == windowID) {
            return refused("is one of Tovalo's own overlays (it shows window " +
                           std::to_string(source) + ") and cannot be pinned");
        }
    }
    const auto info = deps_.windowServerInfo->windowInfo(windowID);
    if (!info) {
        return ControlError{ControlErrorCode::unknownWindow, "no window with ID " + id};
    }
    // Desktop elements lie below the normal layer; the backmost of them is the desktop itself.
    if (const auto layer = info->find(WindowInfoRecordKey::layer); layer != info->end()) {
        // Only a layer read as a negative integer counts as the desktop; a missing or non-integer
        // layer falls through to the general message.
        if (const auto value = layer->second.asInt(); value && *value < 0) {
            return refused(
                "is the desktop (the background behind every window) and cannot be "
                "pinned");
        }
    }
    return refused(
        "cannot be captured (it is hidden, minimised, excluded, this program's own, or not a "
        "normal application window)");
}

// Any result, including nullopt when the content cannot be read, is handed on. If the provider
// calls back more than once, only the first answer is handled, and none is handled after the
// object is released.
void ControlCommands::withFreshContent(
    std::function<void(ControlCommands&, const std::optional<FilteredShareableContent>&)> handle) {
    std::weak_ptr<ControlCommands> weak = weak_from_this();
    auto answered = std::make_shared<bool>(false);
    deps_.captureContextProvider->refreshContent(
        [weak, answered, handle = std::move(handle)](
            const std::optional<FilteredShareableContent>& content, bool /*changed*/) {
            // Runs on the main queue, so the flag needs no lock.
            if (*answered) {
                return;
            }
            *answered = true;
            if (auto self = weak.lock()) {
                handle(*self, content);
            }
        });
}

// Work is always posted with async rather than run inline, even when the caller is already on the
// main queue.
void ControlCommands::onMainQueue(std::function<void(ControlCommands&)> work) {
    std::weak_ptr<ControlCommands> weak = weak_from_this();
    deps_.runtime->mainQueue()->async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) {
            work(*self);
        }
    });
}

}  // namespace tovalo
