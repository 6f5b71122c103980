#pragma once

// The status item and its menu: "Show Main Window", the "Window List" submenu, "Select Window
// to Pin", "Unpin/Restore All Windows" and "Quit". Each opening re-checks the permissions and
// refreshes the window list from the cached shareable content, then from a fresh refresh (one
// at a time); the list is rebuilt only when what it shows changed. A click in the list pins or
// unpins that window. The menu is handed to the status-menu port as plain items; a change of
// the interface language ("languagePreferenceDidChange") re-titles every item and hands the
// menu over again. One instance, built by the composition root. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/main_window_controller.h"
#include "app/pinning_commands.h"
#include "app/status_item_controller.h"
#include "app/window_list_menu.h"
#include "app/window_list_signature.h"
#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "capture/filtered_shareable_content.h"
#include "capture/window_list_context.h"
#include "pinning/pinned_window_manager.h"
#include "platform/application.h"
#include "platform/key_combination.h"
#include "platform/keyboard_layout.h"
#include "platform/status_menu.h"
#include "platform/symbol_lookup.h"
#include "platform/workspace.h"
#include "telemetry/analytics_tracker.h"

namespace tovalo {

class StatusMenuController final : public StatusItemController,
                                   public std::enable_shared_from_this<StatusMenuController> {
  public:
    using ContentReader = std::function<std::optional<FilteredShareableContent>()>;
    using RefreshCompletion =
        std::function<void(const std::optional<FilteredShareableContent>& content, bool changed)>;
    using ContentRefresher = std::function<void(RefreshCompletion)>;
    using ShortcutReader = std::function<std::optional<KeyCombination>(std::string_view name)>;

    // Required unless marked.
    struct Dependencies {
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<StatusMenu> statusMenu;
        std::shared_ptr<const Translator> translator;
        std::shared_ptr<const TextMetrics> textMetrics;
        std::shared_ptr<const SymbolLookup> symbolLookup;
        std::shared_ptr<PreferencesStore> preferences;
        // Carries "toggleStatusBarIcon" and "languagePreferenceDidChange".
        std::shared_ptr<NotificationCenter> defaultCenter;
        ContentReader currentContent;
        ContentRefresher refreshContent;
        // Exclusions and pinned displays; whether a window is pinned is read from the manager,
        // once per listing.
        WindowListContext listContext;
        // Application names and icons of the listed windows.
        std::shared_ptr<const Workspace> workspace;
        std::shared_ptr<PinnedWindowManager> pinnedWindowManager;
        std::shared_ptr<PinningCommands> commands;
        // Terminated by "Quit".
        std::shared_ptr<Application> application;
        std::shared_ptr<AnalyticsTracker> analytics;
        // Optional: without it only named keys show as key equivalents.
        std::shared_ptr<const KeyboardLayout> keyboardLayout;
        // The user's recorded shortcut of a name. Optional: none has one.
        ShortcutReader shortcut;
        // Optional: "Show Main Window" then does nothing but its event.
        std::shared_ptr<MainWindowController> mainWindow;
    };

    // The menu's fixed item IDs; window items are numbered from `firstWindowItemID` on and never
    // reuse an ID, so a choice from an outdated list finds nothing.
    static constexpr StatusMenuItemID showMainWindowItemID = 1;
    static constexpr StatusMenuItemID selectWindowItemID = 2;
    static constexpr StatusMenuItemID togglePinnedItemID = 3;
    static constexpr StatusMenuItemID quitItemID = 4;
    static constexpr StatusMenuItemID firstWindowItemID = 100;

    // The named icons tried first for the status item, in order.
    static constexpr const char* statusSymbolNames[] = {
        "rectangle.on.rectangle.dashed", "rectangle.on.rectangle", "rectangle.stack"};

    static std::shared_ptr<StatusMenuController> create(Dependencies dependencies);

    // StatusItemController.
    void configureStatusItem() override;
    void observeStatusBarIconToggle() override;

    // The menu is about to open: availability, then the window list. An opening that changes
    // nothing hands nothing to the port.
    void menuWillOpen();
    // Enables the picker and unpin-all items exactly when both permissions are granted.
    void updateMenuItemAvailability();
    // Shows the cached content's list (rebuilt only when its signature changed, "Loading
    // windows…" without content), then starts a content refresh unless one is in flight.
    void refreshWindowListMenu();
    // Gives the picker and unpin-all items the key equivalents of the user's shortcuts for
    // "startWindowSelection" and "toggleWindowUnderMouse"; none when no shortcut is recorded.
    void updateShortcutKeyEquivalents();
    // Runs the action of a chosen item.
    void handleItemChosen(StatusMenuItemID id);
    // Titles every item in the translator's current language and hands the menu over again; the
    // shown window list keeps its windows.
    void refreshLanguage();

    // The status item's image: the first named icon the desktop has, else the application icon.
    StatusItemImage statusBarImage() const;

    const std::optional<WindowListSignature>& lastWindowListSignature() const {
        return lastWindowListSignature_;
    }
    bool isWindowListRefreshInProgress() const { return windowListRefreshInProgress_; }
    // How many times the window list was built (placeholders not counted).
    int windowListRebuildCount() const { return rebuildCount_; }

  private:
    explicit StatusMenuController(Dependencies dependencies);
    void observeLanguageChanges();

    StatusMenuItem& selectWindowMenuItem();
    StatusMenuItem& togglePinnedMenuItem();
    StatusMenuItem& windowListMenuItem();

    void finishWindowListRefresh(const std::optional<FilteredShareableContent>& content,
                                 bool changed);
    // What a listing of the content shows, with the pinned windows read once.
    struct Listing {
        std::set<WindowID> pinned;
        std::vector<WindowListEntry> entries;
        WindowListSignature signature;
    };
    Listing listingOf(const FilteredShareableContent& content) const;
    void rebuildWindowListMenu(Listing listing);
    // Builds the list into the submenu without handing the menu over.
    void buildWindowListMenu(Listing listing);
    void showWindowListPlaceholder();
    void handleStatusBarWindowSelection(StatusMenuItemID id);
    void track(const char* event, ValueMap properties) const;
    // Hands the whole menu to the port.
    void publishMenu();

    Dependencies deps_;
    WindowListMenu windowListMenu_;
    std::optional<StatusMenuItem> selectWindowMenuItem_;
    std::optional<StatusMenuItem> togglePinnedMenuItem_;
    std::optional<StatusMenuItem> windowListMenuItem_;
    StatusSubmenu windowListSubmenu_;
    // What the window list submenu shows, so a language change can build it again.
    enum class WindowListShown { nothing, placeholder, listing };
    WindowListShown windowListShown_ = WindowListShown::nothing;
    std::optional<Listing> shownListing_;
    std::map<StatusMenuItemID, WindowListEntry> windowPayloads_;
    StatusMenuItemID nextWindowItemID_ = firstWindowItemID;
    bool isConfigured_ = false;
    // Whether the port has been given the menu at least once.
    bool hasPublished_ = false;
    bool windowListRefreshInProgress_ = false;
    std::optional<WindowListSignature> lastWindowListSignature_;
    int rebuildCount_ = 0;
    ObserverToken iconToggleObserver_;
    ObserverToken languageObserver_;
};

}  // namespace tovalo
