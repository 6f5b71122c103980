#pragma once

// The main window's window screen: for one display at a time, cards with still pictures of the
// windows that can be pinned; the user marks cards and "Apply Pinning" makes the display's pinned
// windows exactly the marked ones. Also "Unpin All" for the display, the picker button (through
// the pinning commands) and refresh. The pictures come from the thumbnail loader, displays and
// windows from the shareable content provider, pinning from the pinned window manager. This
// class holds the screen's whole state and logic; the front draws `state()` and forwards taps.
// Made by whoever shows the screen (one per page); main thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/pinning_commands.h"
#include "app/window_snapshot_view_state.h"
#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/published.h"
#include "capture/window_capture_context_provider.h"
#include "capture/window_snapshot_view_model.h"
#include "pinning/pinned_window_manager.h"
#include "platform/translator.h"
#include "prefs/app_state.h"
#include "telemetry/analytics_tracker.h"

namespace tovalo {

class WindowSnapshotView : public std::enable_shared_from_this<WindowSnapshotView> {
  public:
    struct Dependencies {
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<WindowSnapshotViewModel> viewModel;
        std::shared_ptr<WindowCaptureContextProvider> contextProvider;
        std::shared_ptr<PinnedWindowManager> pinnedManager;
        std::shared_ptr<AppState> appState;
        std::shared_ptr<PinningCommands> commands;
        std::shared_ptr<Translator> translator;
        // Optional.
        std::shared_ptr<AnalyticsTracker> analytics;
        // Announces language changes, after which the texts are looked up again. Optional.
        std::shared_ptr<NotificationCenter> defaultCenter;
        // The name of a display's screen; absent or unset: "Unknown Display".
        std::function<std::optional<std::string>(DisplayID)> displayName;
    };

    static std::shared_ptr<WindowSnapshotView> make(Dependencies dependencies);
    ~WindowSnapshotView();
    WindowSnapshotView(const WindowSnapshotView&) = delete;
    WindowSnapshotView& operator=(const WindowSnapshotView&) = delete;

    Published<WindowSnapshotViewState>& state() { return state_; }

    // The page became visible / hidden.
    void appear();
    void disappear();

    void toggleSnapshot(std::uint64_t snapshotID);
    void applyPinning();
    void unpinAll();
    void pickerTapped();
    void refreshTapped();
    // The empty state's "Refresh": a forced refresh without an event.
    void emptyStateRefreshTapped();
    // A display button; `displayID` names a display of the cached content.
    void displayTapped(DisplayID displayID);

    // Four fixed columns in `availableWidth` points: max(0, (width − 24 − 36) / 4).
    static double cardWidth(double availableWidth);

    // For tests and the front.
    std::optional<DisplayID> selectedDisplayID() const;
    const std::set<std::uint64_t>& selectedWindowIDs() const { return selectedWindowIDs_; }
    bool isViewVisible() const { return isViewVisible_; }

  private:
    explicit WindowSnapshotView(Dependencies dependencies);
    void observe();

    void refresh(bool force);
    void loadCards(const SCDisplay& display, bool clearShown);
    void setSelectedDisplay(std::optional<SCDisplay> display);
    void displayChanged(const std::optional<SCDisplay>& display);
    void syncSelectionWithPinned();
    // A load ends at its first picture; pictures of the shown display that arrive after it
    // (its streams still run) get their cards too, marked when their window is pinned.
    void showLatePictures();

    std::vector<WindowSnapshotDetails> displaySnapshots() const;
    std::set<std::uint64_t> pinnedSnapshotSet() const;
    int pinnedOnDisplayCount() const;
    int pinnedCount() const;
    std::string displayName(DisplayID displayID) const;
    // Sends from a background queue, so tracking never delays the interface.
    void trackInBackground(const char* event, ValueMap properties) const;
    void track(const char* event, ValueMap properties = {}) const;
    void publish();

    const Dependencies deps_;
    const std::shared_ptr<DispatchQueue> trackingQueue_;
    Published<WindowSnapshotViewState> state_;

    std::optional<SCDisplay> selectedDisplay_;
    std::set<std::uint64_t> selectedWindowIDs_;
    std::set<std::uint64_t> shownSnapshotIDs_;
    bool isLoading_ = false;
    bool isRefreshing_ = false;
    bool hasLoadedOnce_ = false;
    bool isViewVisible_ = false;
    bool needsPermissions_ = false;

    Subscription snapshotsSubscription_;
    Subscription pinnedSubscription_;
    Subscription refreshSubscription_;
    Subscription forceRefreshSubscription_;
    ObserverToken languageObserver_;
};

}  // namespace tovalo
