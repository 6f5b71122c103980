/*
 * Drives the window snapshot screen. It keeps the chosen display, which snapshot cards are shown
 * and which are marked, and after every change `publish` rebuilds a WindowSnapshotViewState from
 * that. `make` subscribes to the view model's snapshots, the pinned-window map and the app state's
 * refresh triggers, then publishes once. A refresh asks the context provider for content, picks a
 * display and loads that display's cards through the view model; each callback holds a weak
 * pointer and rechecks the chosen display before changing state. `applyPinning` and `unpinAll`
 * turn the marks into pin and close calls on the pinned window manager, and analytics events are
 * sent along the way.
 */
#include "app/window_snapshot_view.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/debug_log.h"
#include "prefs/notification_name.h"
#include "telemetry/analytics_event.h"

namespace tovalo {
namespace {

constexpr const char* kLogTag = "WindowSnapshot";

// A linear search by window ID; no content or no match gives nullopt.
std::optional<SCWindow> findWindow(const std::optional<FilteredShareableContent>& content,
                                   WindowID windowID) {
    if (!content) {
        return std::nullopt;
    }
    for (const auto& window : content->windows) {
        if (window.windowID == windowID) {
            return window;
        }
    }
    return std::nullopt;
}

}  // namespace

// Construction goes through `make` because `observe` and the refresh callbacks use
// `weak_from_this`, which yields an empty pointer until a shared_ptr owns the object. The first
// `publish` gives the state a value before any event arrives.
std::shared_ptr<WindowSnapshotView> WindowSnapshotView::make(Dependencies dependencies) {
    auto view =
        std::shared_ptr<WindowSnapshotView>(new WindowSnapshotView(std::move(dependencies)));
    view->observe();
    view->publish();
    return view;
}

WindowSnapshotView::WindowSnapshotView(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      trackingQueue_(deps_.runtime->makeConcurrentQueue("WindowSnapshotView.tracking")) {}

WindowSnapshotView::~WindowSnapshotView() = default;

void WindowSnapshotView::observe() {
    std::weak_ptr<WindowSnapshotView> weak = weak_from_this();
    // New snapshots first reveal cards that arrived after a load, then publish.
    snapshotsSubscription_ = deps_.viewModel->snapshots().subscribe(
        weak, std::function<void(WindowSnapshotView&, const WindowSnapshotViewModel::SnapshotMap&)>(
                  [](WindowSnapshotView& view, const auto&) {
                      view.showLatePictures();
                      view.publish();
                  }));
    // On any pin change, the marks are replaced by the set of pinned cards, so marks not yet
    // applied are dropped and pins made elsewhere show as marked.
    pinnedSubscription_ = deps_.pinnedManager->pinnedWindows().subscribe(
        weak, std::function<void(WindowSnapshotView&, const PinnedWindowManager::PinnedWindowMap&)>(
                  [](WindowSnapshotView& view, const auto&) {
                      view.syncSelectionWithPinned();
                      view.publish();
                  }));
    // Triggers are ignored while the page is hidden; `appear` forces its own refresh when the page
    // becomes visible.
    refreshSubscription_ = deps_.appState->snapshotRefreshTrigger().subscribe(
        weak, std::function<void(WindowSnapshotView&, const Uuid&)>(
                  [](WindowSnapshotView& view, const Uuid&) {
                      if (view.isViewVisible_) {
                          view.refresh(false);
                      }
                  }));
    forceRefreshSubscription_ = deps_.appState->forceSnapshotRefreshTrigger().subscribe(
        weak, std::function<void(WindowSnapshotView&, const Uuid&)>(
                  [](WindowSnapshotView& view, const Uuid&) {
                      if (view.isViewVisible_) {
                          view.refresh(true);
                      }
                  }));
    // Without a notification center, a language change does not republish the translated texts.
    if (deps_.defaultCenter) {
        languageObserver_ = deps_.defaultCenter->addObserver(
            NotificationName::languagePreferenceDidChange, deps_.runtime->mainQueue(),
            [weak](const Notification&) {
                if (auto self = weak.lock()) {
                    self->publish();
                }
            });
    }
}

// Space for four cards after 60 points are taken off. Example: 1000 points gives (1000 − 60) / 4 =
// 235, and anything below 60 gives 0.
double WindowSnapshotView::cardWidth(double availableWidth) {
    return std::max(0.0, (availableWidth - 24 - 36) / 4);
}

std::optional<DisplayID> WindowSnapshotView::selectedDisplayID() const {
    return selectedDisplay_ ? std::optional(selectedDisplay_->displayID) : std::nullopt;
}

// Repeated calls while visible do nothing; only the first call forces a refresh.
void WindowSnapshotView::appear() {
    if (isViewVisible_) {
        return;
    }
    isViewVisible_ = true;
    refresh(true);
}

// The chosen display, the shown cards and `hasLoadedOnce_` are kept across hiding.
void WindowSnapshotView::disappear() {
    isViewVisible_ = false;
    deps_.viewModel->stopAllStreams();
    // The stopped load never completes: nothing is loading any more.
    isLoading_ = false;
    isRefreshing_ = false;
    publish();
}

void WindowSnapshotView::refresh(bool force) {
    // The page is replaced by the permission guide while a permission is missing; nothing loads.
    needsPermissions_ = !deps_.commands || !deps_.commands->hasPinningPermissions();
    if (needsPermissions_) {
        publish();
        return;
    }
    // A plain refresh is dropped while one runs; a forced one starts another anyway.
    if (isRefreshing_ && !force) {
        return;
    }
    isRefreshing_ = true;
    publish();
    // The display chosen before the asynchronous call is remembered, so the callback keeps it if
    // it still exists.
    const auto remembered = selectedDisplayID();
    std::weak_ptr<WindowSnapshotView> weak = weak_from_this();
    deps_.contextProvider->refreshContent(
        [weak, force, remembered](const std::optional<FilteredShareableContent>& content,
                                  bool changed) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // With no content or no displays, the refresh ends and the chosen display is left
            // unchanged.
            if (!content || content->displays.empty()) {
                self->isRefreshing_ = false;
                self->publish();
                return;
            }
            // The first display is the default; the remembered one wins when present, so a display
            // that disappeared falls back to the first.
            const SCDisplay* chosen = &content->displays.front();
            for (const auto& display : content->displays) {
                if (remembered && display.displayID == *remembered) {
                    chosen = &display;
                }
            }
            const SCDisplay display = *chosen;
            if (!self->selectedDisplay_ || *self->selectedDisplay_ != display) {
                // Choosing another display loads its cards itself; a second load here would
                // only be cancelled by it.
                self->setSelectedDisplay(display);
                return;
            }
            // Cards reload when the content changed, when the refresh is forced, or when the view
            // model's snapshots no longer match the windows; otherwise the current cards stand and
            // only the flags are cleared.
            if (changed || force ||
                !self->deps_.viewModel->snapshotsMatchWindows(content->windows, display,
                                                              content->displays)) {
                self->loadCards(display, false);
            } else {
                self->hasLoadedOnce_ = true;
                self->isRefreshing_ = false;
                self->publish();
            }
        });
}

void WindowSnapshotView::loadCards(const SCDisplay& display, bool clearShown) {
    // Only a display change clears the shown set, so old cards vanish at once. A reload of the
    // same display keeps them shown until the load ends.
    if (clearShown) {
        shownSnapshotIDs_.clear();
    }
    isRefreshing_ = true;
    isLoading_ = true;
    publish();
    std::weak_ptr<WindowSnapshotView> weak = weak_from_this();
    deps_.viewModel->loadSnapshots(display, [weak, displayID = display.displayID] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // A load for a display the user has left changes no card, mark or shown set.
        if (self->selectedDisplayID() == displayID) {
            // After a load, every loaded card becomes shown and the marks are reset to the pinned
            // cards; no snapshots means no marks.
            const auto snapshots = self->deps_.viewModel->snapshots(displayID);
            self->shownSnapshotIDs_.clear();
            for (const auto& snapshot : snapshots) {
                self->shownSnapshotIDs_.insert(snapshot.id);
            }
            self->selectedWindowIDs_ =
                snapshots.empty() ? std::set<std::uint64_t>{} : self->pinnedSnapshotSet();
            self->hasLoadedOnce_ = true;
        }
        self->isRefreshing_ = false;
        self->isLoading_ = false;
        self->publish();
    });
}

void WindowSnapshotView::setSelectedDisplay(std::optional<SCDisplay> display) {
    // Only a real change reloads; setting the same display again just republishes.
    const bool changed = selectedDisplay_ != display;
    selectedDisplay_ = std::move(display);
    if (changed) {
        displayChanged(selectedDisplay_);
    } else {
        publish();
    }
}

void WindowSnapshotView::displayChanged(const std::optional<SCDisplay>& display) {
    // Clearing the display empties the cards and marks without loading. Choosing one clears the
    // marks, reloads with an empty shown set and records the change.
    if (!display) {
        shownSnapshotIDs_.clear();
        selectedWindowIDs_.clear();
        publish();
        return;
    }
    selectedWindowIDs_.clear();
    loadCards(*display, true);
    track(AnalyticsEvent::windowSnapshotDisplayChanged,
          {{"display_id", display->displayID}, {"display_name", displayName(display->displayID)}});
}

void WindowSnapshotView::showLatePictures() {
    // Skipped during a load, whose callback fills the shown set itself, and before the first load.
    if (isLoading_ || !hasLoadedOnce_ || !selectedDisplay_) {
        return;
    }
    for (const auto& snapshot : displaySnapshots()) {
        // `insert(...).second` is true only for a new ID, so a late card is marked when its window
        // is pinned, while cards already shown keep their mark state.
        if (shownSnapshotIDs_.insert(snapshot.id).second &&
            deps_.pinnedManager->isPinned(snapshot.windowID)) {
            selectedWindowIDs_.insert(snapshot.id);
        }
    }
}

void WindowSnapshotView::syncSelectionWithPinned() {
    if (!selectedDisplay_) {
        return;
    }
    selectedWindowIDs_ = pinnedSnapshotSet();
}

// Flips a card's mark. The snapshot is looked up only for analytics; an unknown ID is still
// toggled and is reported with the unknown app name.
void WindowSnapshotView::toggleSnapshot(std::uint64_t snapshotID) {
    std::optional<WindowSnapshotDetails> snapshot;
    for (const auto& candidate : displaySnapshots()) {
        if (candidate.id == snapshotID) {
            snapshot = candidate;
        }
    }
    // `erase` returns 0 when the ID was not marked; the ID is then marked instead.
    const bool wasSelected = selectedWindowIDs_.erase(snapshotID) > 0;
    if (!wasSelected) {
        selectedWindowIDs_.insert(snapshotID);
    }
    const bool isPinned = snapshot && deps_.pinnedManager->isPinned(snapshot->windowID);
    // Counts are taken after the toggle: marking a third card reports a `selection_count` of 3.
    ValueMap properties{
        {"window_id", snapshotID},
        {"app_name", snapshot ? snapshot->appName : std::string(kUnknownAppName)},
        {"is_selected", !wasSelected},
        {"was_selected", wasSelected},
        {"is_pinned", isPinned},
        {"selection_count", selectedWindowIDs_.size()},
        {"pinned_count", pinnedCount()},
    };
    if (selectedDisplay_) {
        properties.emplace("display_id", selectedDisplay_->displayID);
    }
    trackInBackground(AnalyticsEvent::windowSnapshotSnapshotToggled, std::move(properties));
    publish();
}

// Makes the pins on the chosen display match the marks. Marked cards whose windows are unpinned
// get pinned, and pinned windows whose cards are unmarked get closed. Marks whose IDs are not
// among this display's snapshots are skipped.
void WindowSnapshotView::applyPinning() {
    if (!selectedDisplay_) {
        return;
    }
    const SCDisplay display = *selectedDisplay_;
    const auto snapshots = displaySnapshots();
    const int selectedCount = static_cast<int>(selectedWindowIDs_.size());
    trackInBackground(AnalyticsEvent::windowSnapshotPinApplied,
                      {{"selected_count", selectedCount},
                       {"pinned_count", pinnedCount()},
                       {"had_selection", selectedCount > 0},
                       {"display_id", display.displayID}});

    std::map<std::uint64_t, WindowSnapshotDetails> byID;
    for (const auto& snapshot : snapshots) {
        byID.emplace(snapshot.id, snapshot);
    }
    std::vector<WindowID> toPin;
    for (std::uint64_t id : selectedWindowIDs_) {
        auto it = byID.find(id);
        if (it != byID.end() && !deps_.pinnedManager->isPinned(it->second.windowID)) {
            toPin.push_back(it->second.windowID);
        }
    }
    std::vector<WindowID> toUnpin;
    for (const auto& snapshot : snapshots) {
        if (!selectedWindowIDs_.contains(snapshot.id) &&
            deps_.pinnedManager->isPinned(snapshot.windowID)) {
            toUnpin.push_back(snapshot.windowID);
        }
    }
    // Unpinning happens right away, before any pin is scheduled.
    for (WindowID windowID : toUnpin) {
        deps_.pinnedManager->close(windowID);
    }

    auto manager = std::weak_ptr<PinnedWindowManager>(deps_.pinnedManager);
    auto main = deps_.runtime->mainQueue();
    // Each pin is presented later on the main queue and is skipped if the manager is gone by then.
    auto pin = [manager, main, display](const SCWindow& window) {
        main->async([manager, window, display] {
            if (auto strong = manager.lock()) {
                strong->present(window, display);
            }
        });
    };
    std::weak_ptr<WindowCaptureContextProvider> provider = deps_.contextProvider;
    // A window is looked up in the current content first. Only when it is missing is the content
    // refreshed and searched again, once for each missing window; a window still not found is
    // logged and skipped.
    for (WindowID windowID : toPin) {
        if (auto window = findWindow(deps_.contextProvider->currentContent(), windowID)) {
            pin(*window);
            continue;
        }
        deps_.contextProvider->refreshContent(
            [pin, windowID](const std::optional<FilteredShareableContent>& content, bool) {
                if (auto window = findWindow(content, windowID)) {
                    pin(*window);
                } else {
                    TOVALO_DEBUG_LOG(kLogTag, "Failed to resolve window for snapshot",
                                     {{"window_id", windowID}});
                }
            });
    }
}

// Closes every pinned window on the chosen display, including windows with no card, then unmarks
// the cards of those windows.
void WindowSnapshotView::unpinAll() {
    if (!selectedDisplay_) {
        return;
    }
    const DisplayID displayID = selectedDisplay_->displayID;
    std::set<WindowID> onDisplay;
    deps_.pinnedManager->pinnedWindows().read([&](const PinnedWindowManager::PinnedWindowMap& map) {
        for (const auto& [windowID, entry] : map) {
            if (entry.display.displayID == displayID) {
                onDisplay.insert(windowID);
            }
        }
    });
    // `pinned_total` is counted before anything is closed.
    track(AnalyticsEvent::windowSnapshotUnpinAll, {{"pinned_total", pinnedCount()},
                                                   {"unpin_count", onDisplay.size()},
                                                   {"display_id", displayID}});
    deps_.pinnedManager->closeWindows(onDisplay);
    for (const auto& snapshot : displaySnapshots()) {
        if (onDisplay.contains(snapshot.windowID)) {
            selectedWindowIDs_.erase(snapshot.id);
        }
    }
    publish();
}

void WindowSnapshotView::pickerTapped() {
    ValueMap properties;
    if (selectedDisplay_) {
        properties.emplace("display_id", selectedDisplay_->displayID);
    }
    track(AnalyticsEvent::windowSnapshotWindowPickerTapped, std::move(properties));
    if (deps_.commands) {
        deps_.commands->startSelectionFromMainView();
    }
}

void WindowSnapshotView::refreshTapped() {
    ValueMap properties;
    if (selectedDisplay_) {
        properties.emplace("display_id", selectedDisplay_->displayID);
    }
    track(AnalyticsEvent::windowSnapshotRefreshTapped, std::move(properties));
    // Shown cards vanish until the forced refresh's load fills the shown set again.
    shownSnapshotIDs_.clear();
    refresh(true);
}

void WindowSnapshotView::emptyStateRefreshTapped() {
    // Unlike `refreshTapped`, this sends no analytics and keeps the shown cards.
    refresh(true);
}

void WindowSnapshotView::displayTapped(DisplayID displayID) {
    // Only displays in the current content can be chosen; an unknown ID is ignored. `position`
    // counts from 1. Tapping the display already chosen just republishes.
    const auto content = deps_.contextProvider->currentContent();
    if (!content) {
        return;
    }
    for (std::size_t index = 0; index < content->displays.size(); ++index) {
        const SCDisplay& display = content->displays[index];
        if (display.displayID != displayID) {
            continue;
        }
        track(AnalyticsEvent::windowSnapshotDisplaySelected,
              {{"display_id", displayID},
               {"display_name", displayName(displayID)},
               {"position", index + 1},
               {"already_selected", selectedDisplayID() == displayID}});
        setSelectedDisplay(display);
        return;
    }
}

std::vector<WindowSnapshotDetails> WindowSnapshotView::displaySnapshots() const {
    // With no display chosen, there are no snapshots.
    return selectedDisplay_ ? deps_.viewModel->snapshots(selectedDisplay_->displayID)
                            : std::vector<WindowSnapshotDetails>{};
}

std::set<std::uint64_t> WindowSnapshotView::pinnedSnapshotSet() const {
    std::set<std::uint64_t> pinned;
    for (const auto& snapshot : displaySnapshots()) {
        if (deps_.pinnedManager->isPinned(snapshot.windowID)) {
            pinned.insert(snapshot.id);
        }
    }
    return pinned;
}

// Counts the pinned windows on the chosen display from the pinned map, whether or not they have a
// card.
int WindowSnapshotView::pinnedOnDisplayCount() const {
    if (!selectedDisplay_) {
        return 0;
    }
    const DisplayID displayID = selectedDisplay_->displayID;
    return deps_.pinnedManager->pinnedWindows().read(
        [displayID](const PinnedWindowManager::PinnedWindowMap& map) {
            return static_cast<int>(std::count_if(map.begin(), map.end(), [&](const auto& entry) {
                return entry.second.display.displayID == displayID;
            }));
        });
}

int WindowSnapshotView::pinnedCount() const {
    return deps_.pinnedManager->pinnedWindows().read(
        [](const PinnedWindowManager::PinnedWindowMap& map) {
            return static_cast<int>(map.size());
        });
}

std::string WindowSnapshotView::displayName(DisplayID displayID) const {
    // Falls back to the translated "Unknown Display" when there is no callback, no name or an
    // empty name.
    if (deps_.displayName) {
        if (auto name = deps_.displayName(displayID); name && !name->empty()) {
            return *name;
        }
    }
    return deps_.translator->translate("WindowSnapshotView", "Unknown Display");
}

void WindowSnapshotView::track(const char* event, ValueMap properties) const {
    // Sent on the caller's thread; does nothing without analytics.
    if (deps_.analytics) {
        deps_.analytics->track(event, properties);
    }
}

void WindowSnapshotView::trackInBackground(const char* event, ValueMap properties) const {
    if (!deps_.analytics) {
        return;
    }
    // The properties move into the queued task, so the caller does not wait for the analytics
    // call.
    trackingQueue_->async([analytics = deps_.analytics, event, properties = std::move(properties)] {
        analytics->track(event, properties);
    });
}

// Builds the whole state from scratch on each call. Display buttons come from the current content,
// and cards come only from snapshots in the shown set, in the view model's order.
void WindowSnapshotView::publish() {
    const Translator& translator = *deps_.translator;
    WindowSnapshotViewState state;
    state.needsPermissions = needsPermissions_;
    if (const auto content = deps_.contextProvider->currentContent()) {
        for (std::size_t index = 0; index < content->displays.size(); ++index) {
            const DisplayID displayID = content->displays[index].displayID;
            state.displays.push_back(
                {displayID,
                 //: A display button: the display's place in the list (from 1), its screen's name.
                 fillPlaceholders(translator.translate("WindowSnapshotView", "Display %1: %2"),
                                  {std::to_string(index + 1), displayName(displayID)}),
                 selectedDisplayID() == displayID});
        }
        // The selector appears only with more than one display.
        state.showsDisplaySelector = state.displays.size() > 1;
    }
    state.hasSelectedDisplay = selectedDisplay_.has_value();
    const auto snapshots = displaySnapshots();
    for (const auto& snapshot : snapshots) {
        if (shownSnapshotIDs_.contains(snapshot.id)) {
            state.cards.push_back({snapshot, selectedWindowIDs_.contains(snapshot.id),
                                   deps_.pinnedManager->isPinned(snapshot.windowID)});
        }
    }
    const int pinnedOnDisplay = pinnedOnDisplayCount();
    // With marks, the status reads, for example, "Pinned: 2 · Selected: 3 · Total: 5", where the
    // total counts all snapshots, shown or not.
    if (!selectedWindowIDs_.empty()) {
        //: Status above the window cards: pinned windows of this display, marked cards, cards.
        state.statusText = fillPlaceholders(
            translator.translate("WindowSnapshotView", "Pinned: %1 · Selected: %2 · Total: %3"),
            {std::to_string(pinnedOnDisplay), std::to_string(selectedWindowIDs_.size()),
             std::to_string(snapshots.size())});
    } else {
        state.statusText = translator.translate("WindowSnapshotView", "Select windows to pin");
    }
    // The empty state also shows while a display-change load has cleared the cards.
    state.showsEmptyState = state.hasSelectedDisplay && state.cards.empty();
    state.showsUnpinAll = pinnedOnDisplay > 0;
    state.isLoading = isLoading_;
    state.isRefreshing = isRefreshing_;
    state.hasLoadedOnce = hasLoadedOnce_;
    state.applyPinningTitle = translator.translate("WindowSnapshotView", "Apply Pinning");
    state.unpinAllTitle = translator.translate("WindowSnapshotView", "Unpin All");
    state.emptyText = translator.translate("WindowSnapshotView", "No windows available");
    state.emptyRefreshTitle = translator.translate("WindowSnapshotView", "Refresh");
    state.noDisplayText = translator.translate("WindowSnapshotView", "Please select a display");
    state.pickerToolTip = translator.translate("WindowSnapshotView", "Select Window to Pin");
    state.refreshToolTip = translator.translate("WindowSnapshotView", "Refresh Window List");
    state_.set(std::move(state));
}

}  // namespace tovalo
