/*
 * Builds and maintains the status-bar menu: fixed items plus a window list submenu filled from the
 * current shareable content. Items are created lazily and stored. publishMenu assembles a fresh
 * StatusSubmenu from them each time and hands it to the backend, once configureStatusItem has
 * installed the open and choose handlers. Opening the menu rechecks permissions and refreshes the
 * window list in two steps. First it uses cached content at once; then an async refresh finishes
 * on the main queue. Either step rebuilds only when the listing's signature changes.
 * windowPayloads_ maps window item IDs to entries, and choosing one pins or unpins that window.
 */
#include "app/status_menu_controller.h"

#include <cstdint>
#include <string>
#include <utility>

#include "app/global_shortcuts.h"
#include "app/shortcut_key_equivalent.h"
#include "base/debug_log.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"
#include "telemetry/analytics_event.h"

namespace tovalo {

namespace {

constexpr const char* kLogTag = "AppDelegate";
constexpr const char* kAppName = "Tovalo";

StatusMenuItem separator() {
    return StatusMenuItem{.kind = StatusMenuItem::Kind::separator};
}

std::string selectWindowTitle(const Translator& translator) {
    return translator.translate("StatusMenu", "Select Window to Pin");
}

std::string togglePinnedTitle(const Translator& translator) {
    return translator.translate("StatusMenu", "Unpin/Restore All Windows");
}

std::string windowListTitle(const Translator& translator) {
    return translator.translate("StatusMenu", "Window List");
}

}  // namespace

// Starts with the empty form of the window list submenu, so a menu published before any listing
// has a valid submenu.
StatusMenuController::StatusMenuController(Dependencies dependencies)
    : deps_(std::move(dependencies)), windowListMenu_(deps_.textMetrics, deps_.translator) {
    windowListSubmenu_ = windowListMenu_.empty();
}

// The observer needs weak_from_this, which works only once a shared_ptr owns the object, so it is
// installed after construction.
std::shared_ptr<StatusMenuController> StatusMenuController::create(Dependencies dependencies) {
    std::shared_ptr<StatusMenuController> controller(
        new StatusMenuController(std::move(dependencies)));
    controller->observeLanguageChanges();
    return controller;
}

void StatusMenuController::observeLanguageChanges() {
    std::weak_ptr<StatusMenuController> weak = weak_from_this();
    languageObserver_ =
        deps_.defaultCenter->addObserver(NotificationName::languagePreferenceDidChange,
                                         deps_.runtime->mainQueue(), [weak](const Notification&) {
                                             if (auto self = weak.lock()) {
                                                 self->refreshLanguage();
                                             }
                                         });
}

// Retitles only the items that already exist, then rebuilds the window list submenu in the form it
// currently has, and republishes.
void StatusMenuController::refreshLanguage() {
    const Translator& translator = *deps_.translator;
    if (selectWindowMenuItem_) {
        selectWindowMenuItem_->title = selectWindowTitle(translator);
    }
    if (togglePinnedMenuItem_) {
        togglePinnedMenuItem_->title = togglePinnedTitle(translator);
    }
    if (windowListMenuItem_) {
        windowListMenuItem_->title = windowListTitle(translator);
    }
    switch (windowListShown_) {
        case WindowListShown::nothing:
            windowListSubmenu_ = windowListMenu_.empty();
            break;
        case WindowListShown::placeholder:
            windowListSubmenu_ = windowListMenu_.loadingPlaceholder();
            break;
        case WindowListShown::listing:
            // Fresh item IDs: a choice from the menu as it was finds nothing.
            buildWindowListMenu(*shownListing_);
            break;
    }
    publishMenu();
}

// Created on first use and kept. The updates below change this stored item, and publishMenu copies
// it.
StatusMenuItem& StatusMenuController::selectWindowMenuItem() {
    if (!selectWindowMenuItem_) {
        selectWindowMenuItem_ =
            StatusMenuItem{.id = selectWindowItemID, .title = selectWindowTitle(*deps_.translator)};
    }
    return *selectWindowMenuItem_;
}

StatusMenuItem& StatusMenuController::togglePinnedMenuItem() {
    if (!togglePinnedMenuItem_) {
        togglePinnedMenuItem_ =
            StatusMenuItem{.id = togglePinnedItemID, .title = togglePinnedTitle(*deps_.translator)};
    }
    return *togglePinnedMenuItem_;
}

StatusMenuItem& StatusMenuController::windowListMenuItem() {
    if (!windowListMenuItem_) {
        windowListMenuItem_ = StatusMenuItem{.title = windowListTitle(*deps_.translator)};
    }
    return *windowListMenuItem_;
}

// The first name the symbol lookup knows wins. If it knows none, the application icon is used.
StatusItemImage StatusMenuController::statusBarImage() const {
    StatusItemImage image;
    image.accessibilityDescription = kAppName;
    for (const char* name : statusSymbolNames) {
        if (deps_.symbolLookup->hasSymbol(name)) {
            image.kind = StatusItemImage::Kind::symbol;
            image.symbolName = name;
            image.isTemplate = true;
            return image;
        }
    }
    // The program ships its own icon, so the drawn fallback is left to a backend without one.
    image.kind = StatusItemImage::Kind::applicationIcon;
    return image;
}

void StatusMenuController::configureStatusItem() {
    bool visible = true;
    // A missing preference is written as true, so the icon shows by default and the value is
    // stored from then on.
    if (auto stored = deps_.preferences->boolValue(PreferenceKey::showMenuBarIcon)) {
        visible = *stored;
    } else {
        deps_.preferences->setBool(PreferenceKey::showMenuBarIcon, true);
    }
    if (!deps_.statusMenu->isTrayAvailable()) {
        TOVALO_DEBUG_LOG(kLogTag, "No system tray: the status item is not shown");
    }
    deps_.statusMenu->setImage(statusBarImage());
    // Handlers are installed only once. Later calls refresh the image, items, key equivalents,
    // availability and visibility.
    if (!isConfigured_) {
        std::weak_ptr<StatusMenuController> weak = weak_from_this();
        deps_.statusMenu->setHandlers({
            .menuWillOpen =
                [weak] {
                    if (auto self = weak.lock()) {
                        self->menuWillOpen();
                    }
                },
            .itemChosen =
                [weak](StatusMenuItemID id) {
                    if (auto self = weak.lock()) {
                        self->handleItemChosen(id);
                    }
                },
        });
        isConfigured_ = true;
    }
    // Creates the three items before the updates. updateShortcutKeyEquivalents publishes if
    // nothing has been published yet, so the first configure always hands over a menu.
    selectWindowMenuItem();
    togglePinnedMenuItem();
    windowListMenuItem();
    updateShortcutKeyEquivalents();
    updateMenuItemAvailability();
    deps_.statusMenu->setVisible(visible);
}

// Does nothing until configured. After that, it rebuilds the whole menu in a fixed order from the
// stored items each time.
void StatusMenuController::publishMenu() {
    if (!isConfigured_) {
        return;
    }
    StatusSubmenu menu;
    menu.title = kAppName;
    // This title and the Quit title are not translated. Their key equivalents are fixed at Ctrl+,
    // and Ctrl+Q.
    menu.items.push_back(StatusMenuItem{
        .id = showMainWindowItemID,
        .title = "Show Main Window",
        .keyEquivalent = {",", static_cast<ModifierFlags>(ModifierFlag::control), std::nullopt}});
    menu.items.push_back(separator());
    // A copy of the stored item. It gets its own snapshot of the current window list submenu.
    StatusMenuItem list = windowListMenuItem();
    list.submenu = std::make_shared<const StatusSubmenu>(windowListSubmenu_);
    menu.items.push_back(std::move(list));
    menu.items.push_back(separator());
    menu.items.push_back(selectWindowMenuItem());
    menu.items.push_back(togglePinnedMenuItem());
    menu.items.push_back(separator());
    menu.items.push_back(StatusMenuItem{
        .id = quitItemID,
        .title = "Quit",
        .keyEquivalent = {"q", static_cast<ModifierFlags>(ModifierFlag::control), std::nullopt}});
    deps_.statusMenu->setMenu(menu);
    hasPublished_ = true;
}

void StatusMenuController::observeStatusBarIconToggle() {
    std::weak_ptr<StatusMenuController> weak = weak_from_this();
    iconToggleObserver_ = deps_.defaultCenter->addObserver(
        NotificationName::toggleStatusBarIcon, deps_.runtime->mainQueue(),
        [weak](const Notification& notification) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            // A notice without a boolean under the show key is ignored.
            auto show = notification.userInfo.find(NotificationName::showUserInfoKey);
            if (show == notification.userInfo.end() || !show->second.isBool()) {
                return;
            }
            self->deps_.statusMenu->setVisible(*show->second.asBool());
        });
}

void StatusMenuController::menuWillOpen() {
    updateMenuItemAvailability();
    refreshWindowListMenu();
}

void StatusMenuController::updateMenuItemAvailability() {
    const bool permitted = deps_.commands->hasPinningPermissions();
    // Publishes only when the permission state changes for either item.
    if (selectWindowMenuItem().enabled == permitted &&
        togglePinnedMenuItem().enabled == permitted) {
        return;
    }
    selectWindowMenuItem().enabled = permitted;
    togglePinnedMenuItem().enabled = permitted;
    publishMenu();
}

void StatusMenuController::updateShortcutKeyEquivalents() {
    const std::pair<StatusMenuItem*, const char*> pairs[] = {
        {&togglePinnedMenuItem(), ShortcutName::toggleWindowUnderMouse},
        {&selectWindowMenuItem(), ShortcutName::startWindowSelection},
    };
    bool changed = false;
    for (auto [item, name] : pairs) {
        std::optional<KeyCombination> shortcut =
            deps_.shortcut ? deps_.shortcut(name) : std::nullopt;
        MenuKeyEquivalent equivalent;
        if (shortcut) {
            equivalent = {keyEquivalent(shortcut->keyCode, deps_.keyboardLayout.get()),
                          shortcut->modifiers, shortcut};
        }
        // Once one item differs, changed stays true. The assignment still runs for both items.
        changed = changed || item->keyEquivalent != equivalent;
        item->keyEquivalent = std::move(equivalent);
    }
    // Every preference change lands here; the menu is handed over again only when it differs.
    if (changed || !hasPublished_) {
        // Also publishes the first time, when nothing has been handed over yet.
        publishMenu();
    }
}

StatusMenuController::Listing StatusMenuController::listingOf(
    const FilteredShareableContent& content) const {
    Listing listing;
    // One copy of the registry per listing, not one per window looked up.
    for (const auto& [windowID, entry] : deps_.pinnedWindowManager->pinnedWindows().get()) {
        listing.pinned.insert(windowID);
    }
    const std::set<WindowID>& pinned = listing.pinned;
    // The lambda refers to listing.pinned. It is used only within this call, to build the entries
    // and the signature.
    auto isPinned = [&pinned](WindowID windowID) { return pinned.contains(windowID); };
    WindowListContext context = deps_.listContext;
    context.isPinned = isPinned;
    listing.entries = WindowListUtilities::entries(content.displays, content.windows, context);
    listing.signature = windowListSignature(listing.entries, isPinned);
    return listing;
}

// Shows the cached content at once, then asks for fresh content; the cache alone never ends the
// refresh.
void StatusMenuController::refreshWindowListMenu() {
    if (auto content = deps_.currentContent ? deps_.currentContent() : std::nullopt) {
        Listing listing = listingOf(*content);
        // Rebuilds only when the signature differs from the one shown last. Without cached
        // content, the placeholder is shown.
        if (!lastWindowListSignature_ || *lastWindowListSignature_ != listing.signature) {
            rebuildWindowListMenu(std::move(listing));
        }
    } else {
        showWindowListPlaceholder();
    }
    // At most one refresh is outstanding. A menu that opens during a refresh shows only the cached
    // step.
    if (windowListRefreshInProgress_) {
        return;
    }
    windowListRefreshInProgress_ = true;
    std::weak_ptr<StatusMenuController> weak = weak_from_this();
    auto mainQueue = deps_.runtime->mainQueue();
    // The result is moved onto the main queue before any state is touched. The weak capture makes
    // a result that arrives after destruction do nothing.
    deps_.refreshContent(
        [weak, mainQueue](const std::optional<FilteredShareableContent>& content, bool changed) {
            mainQueue->async([weak, content, changed] {
                if (auto self = weak.lock()) {
                    self->finishWindowListRefresh(content, changed);
                }
            });
        });
}

void StatusMenuController::finishWindowListRefresh(
    const std::optional<FilteredShareableContent>& content, bool changed) {
    // Clearing the flag first lets the next menu opening start a new refresh.
    windowListRefreshInProgress_ = false;
    if (!content) {
        showWindowListPlaceholder();
        // Forgetting the signature makes the next content rebuild the list even if it matches the
        // old one.
        lastWindowListSignature_.reset();
        return;
    }
    Listing listing = listingOf(*content);
    // The changed flag forces a rebuild even when the signatures are equal.
    if (changed || !lastWindowListSignature_ || *lastWindowListSignature_ != listing.signature) {
        rebuildWindowListMenu(std::move(listing));
    }
}

void StatusMenuController::showWindowListPlaceholder() {
    windowListSubmenu_ = windowListMenu_.loadingPlaceholder();
    windowListShown_ = WindowListShown::placeholder;
    shownListing_.reset();
    // Dropping the payloads means a choice from an earlier listing finds nothing.
    windowPayloads_.clear();
    publishMenu();
}

void StatusMenuController::rebuildWindowListMenu(Listing listing) {
    buildWindowListMenu(std::move(listing));
    publishMenu();
}

void StatusMenuController::buildWindowListMenu(Listing listing) {
    const std::vector<WindowListEntry>& entries = listing.entries;
    // An empty list stays enabled without permissions. A non-empty one needs the pinning
    // permissions.
    const bool enabled = entries.empty() || deps_.commands->hasPinningPermissions();
    const Workspace& workspace = *deps_.workspace;
    auto built = windowListMenu_.build(
        entries,
        [&workspace](const SCWindow& window) {
            return WindowListUtilities::presentation(window, workspace);
        },
        [&listing](WindowID windowID) { return listing.pinned.contains(windowID); }, enabled,
        nextWindowItemID_);
    // The ID counter is passed as the start and moves on by the number of entries. A later build
    // starts past this one's start plus its entry count.
    nextWindowItemID_ += entries.size();
    windowListSubmenu_ = std::move(built.menu);
    windowPayloads_ = std::move(built.payloads);
    lastWindowListSignature_ = listing.signature;
    windowListShown_ = WindowListShown::listing;
    // Kept so that refreshLanguage can rebuild the same listing with new texts.
    shownListing_ = std::move(listing);
    ++rebuildCount_;
}

void StatusMenuController::track(const char* event, ValueMap properties) const {
    // Without analytics, nothing is tracked.
    if (deps_.analytics) {
        deps_.analytics->track(event, properties);
    }
}

// Only the four fixed IDs are handled by name. Any other ID is treated as a window list item.
void StatusMenuController::handleItemChosen(StatusMenuItemID id) {
    switch (id) {
        case showMainWindowItemID:
            track(AnalyticsEvent::statusBarMenuClick, {{"item", "show_main_window"}});
            if (deps_.mainWindow) {
                deps_.mainWindow->showMainWindow();
            }
            return;
        case selectWindowItemID:
            deps_.commands->startSelectionFromMenu();
            return;
        case togglePinnedItemID:
            deps_.commands->togglePinnedWindowsFromMenu();
            return;
        case quitItemID:
            track(AnalyticsEvent::statusBarMenuClick, {{"item", "quit"}});
            deps_.application->terminate();
            return;
        default:
            handleStatusBarWindowSelection(id);
    }
}

void StatusMenuController::handleStatusBarWindowSelection(StatusMenuItemID id) {
    // Permissions are checked again at choice time, since they may have changed after the menu was
    // built.
    if (!deps_.commands->hasPinningPermissions()) {
        TOVALO_DEBUG_LOG(kLogTag, "Blocked window list selection: missing permissions");
        return;
    }
    // An ID from an older build, or one cleared by the placeholder, is ignored.
    auto found = windowPayloads_.find(id);
    if (found == windowPayloads_.end()) {
        return;
    }
    // A copy, so the entry stays valid even if windowPayloads_ is replaced before this method
    // ends.
    const WindowListEntry entry = found->second;
    const WindowID windowID = entry.window.windowID;
    const std::string appName = entry.window.owningApplication
                                    ? entry.window.owningApplication->applicationName
                                    : kUnknownAppName;
    const ValueMap properties{{"trigger", "status_bar_window_list"},
                              {"window_id", Value(static_cast<std::int64_t>(windowID))},
                              {"app_name", appName}};
    auto& manager = *deps_.pinnedWindowManager;
    // Toggles: a pinned window is closed, and any other window is presented on the display from
    // its entry.
    if (manager.isPinned(windowID)) {
        track(AnalyticsEvent::windowListUnpin, properties);
        manager.close(windowID);
    } else {
        track(AnalyticsEvent::windowListPin, properties);
        manager.present(entry.window, entry.display, std::nullopt);
    }
    std::weak_ptr<StatusMenuController> weak = weak_from_this();
    // The refresh is deferred to a later main-queue turn, after the pin or unpin has been issued.
    deps_.runtime->mainQueue()->async([weak] {
        if (auto self = weak.lock()) {
            self->refreshWindowListMenu();
        }
    });
}

}  // namespace tovalo
