/*
 * Presents the general settings as a published state that is rebuilt from the preferences store
 * after changes. create connects the view to two permission flags, the opacity slider and two
 * notifications through weak pointers. Most setters write a preference, report an analytics event
 * and end in publish; some also post a notification for other parts to react to. The excluded
 * identifiers live in a set that persistExcludedApps mirrors to the store. scanInstalledApps
 * builds the name-sorted list of known applications, which publish also uses to name and size the
 * tags.
 */
#include "screens/general_settings_view.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <utility>

#include "base/debug_log.h"
#include "platform/system_notifications.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"
#include "prefs/preferences.h"
#include "screens/excluded_app_tag_layout.h"
#include "telemetry/analytics_event.h"

namespace tovalo {

namespace {

std::string foldedCase(const std::string& text) {
    std::string folded = text;
    // The unsigned char cast keeps bytes above 0x7F from reaching std::tolower as negative values,
    // which it does not accept; only letters the current C locale knows are folded.
    std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return folded;
}

}  // namespace

std::string opacityPercentText(double opacity) {
    char text[32];
    // 0.2 gives "20%" and 1.0 gives "100%"; the buffer is far larger than any such text.
    std::snprintf(text, sizeof text, "%.0f%%", opacity * 100.0);
    return text;
}

bool appNameLess(const InstalledAppInfo& a, const InstalledAppInfo& b) {
    const std::string foldedA = foldedCase(a.name);
    const std::string foldedB = foldedCase(b.name);
    // Folded names decide first, so "apple" precedes "Banana" even though 'B' sorts before 'a' in
    // bytes. "Foo" and "foo" tie here and fall to the byte comparison, and identifiers break full
    // ties.
    if (foldedA != foldedB) {
        return foldedA < foldedB;
    }
    if (a.name != b.name) {
        return a.name < b.name;
    }
    return a.bundleIdentifier < b.bundleIdentifier;
}

std::shared_ptr<GeneralSettingsView> GeneralSettingsView::create(Dependencies dependencies,
                                                                 const DispatchRuntime& runtime) {
    // Built with new because the constructor is private. The weak pointer taken next lets
    // callbacks reach the view without keeping it alive.
    std::shared_ptr<GeneralSettingsView> view(new GeneralSettingsView(std::move(dependencies)));
    std::weak_ptr<GeneralSettingsView> weak = view;
    auto& manager = *view->permissionManager_;
    // A change in either permission flag republishes, so the shortcut rows see the new permission
    // state.
    for (Published<bool>* flag :
         {&manager.screenRecordingPermission(), &manager.accessibilityPermission()}) {
        view->subscriptions_.push_back(flag->subscribe([weak](const bool&) {
            if (auto strong = weak.lock()) {
                strong->publish();
            }
        }));
    }
    // The slider built in the constructor has no callback, because no pointer to the view exists
    // there yet. It is replaced here with the same value and a callback that stores each delivered
    // value through opacityDelivered.
    view->opacitySlider_ = TickedSlider(view->opacitySlider_.value(), kMinOpacity, kMaxOpacity,
                                        kOpacityTickMarks, [weak](double value) {
                                            if (auto strong = weak.lock()) {
                                                strong->opacityDelivered(value);
                                            }
                                        });
    const auto& center = view->deps_.defaultCenter;
    view->observers_.push_back(
        center->addObserver(SystemNotification::applicationDidBecomeActive, runtime.mainQueue(),
                            [weak](const Notification&) {
                                if (auto strong = weak.lock()) {
                                    // Becoming active rechecks the permissions; if a flag changes,
                                    // the subscriptions above republish.
                                    strong->permissionManager_->checkPermissions();
                                }
                            }));
    // Within the post, so the texts change together with the rest of the interface.
    view->observers_.push_back(center->addObserver(NotificationName::languagePreferenceDidChange,
                                                   [weak](const Notification&) {
                                                       if (auto strong = weak.lock()) {
                                                           strong->languageChanged();
                                                       }
                                                   }));
    return view;
}

// Members are initialised in declaration order, and texts_, permissionManager_ and opacitySlider_
// read deps_, so deps_ must stay declared first.
GeneralSettingsView::GeneralSettingsView(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      texts_(GeneralSettingsTexts::make(*deps_.translator)),
      permissionManager_(std::make_shared<PermissionManager>(deps_.permissions)),
      opacitySlider_(Preferences::overlayOpacity(*deps_.preferences), kMinOpacity, kMaxOpacity,
                     kOpacityTickMarks) {
    // The excluded set is loaded before the first publish; since no scan has run yet, the tags
    // show bare identifiers.
    loadExcludedApps();
    publish();
}

void GeneralSettingsView::track(const char* event, ValueMap properties) const {
    // Without a tracker, events are dropped.
    if (deps_.analytics) {
        deps_.analytics->track(event, properties);
    }
}

std::string GeneralSettingsView::interfaceLocale() const {
    // A missing appState counts as English, and missing operating-system info counts as no
    // preferred languages.
    const AppLanguage language =
        deps_.appState ? deps_.appState->preferredLanguage().get() : AppLanguage::english;
    const auto preferred = deps_.operatingSystem ? deps_.operatingSystem->preferredLanguages()
                                                 : std::vector<std::string>{};
    return std::string(tovalo::interfaceLocale(language, preferred));
}

void GeneralSettingsView::shown() {
    // The set is reloaded before scanning because the scan adds every excluded application that
    // the installed list lacks.
    loadExcludedApps();
    scanInstalledApps();
    permissionManager_->checkPermissions();
    publish();
}

void GeneralSettingsView::languageChanged() {
    texts_ = GeneralSettingsTexts::make(*deps_.translator);
    // Application names follow the language too.
    scanInstalledApps();
    publish();
}

void GeneralSettingsView::selectTab(SettingsTab tab) {
    if (tab == selectedTab_) {
        return;
    }
    selectedTab_ = tab;
    publish();
}

void GeneralSettingsView::selectTheme(AppTheme theme) {
    auto& store = *deps_.preferences;
    // The picker reports only a different item; a stored value it cannot show reads as system.
    if (Preferences::appTheme(store) == theme) {
        return;
    }
    Preferences::setAppTheme(store, theme);
    track(AnalyticsEvent::settingsAppearanceChanged, {{"theme", std::string(rawValue(theme))}});
    // Posted after the store is written, so observers that read the preference see the new theme.
    deps_.defaultCenter->post(NotificationName::appThemeDidChange);
    publish();
}

void GeneralSettingsView::setLaunchAtLogin(bool enabled) {
    // There is no same-value check here: each call stores, tracks, and registers or unregisters
    // again.
    Preferences::setLaunchAtLogin(*deps_.preferences, enabled);
    track(AnalyticsEvent::settingsLaunchAtLoginToggled, {{"enabled", enabled}});
    if (deps_.launchAtLogin) {
        const auto error = enabled ? deps_.launchAtLogin->registerAtLogin()
                                   : deps_.launchAtLogin->unregisterAtLogin();
        if (error) {
            // The switch keeps the user's choice; nothing is shown.
            DebugLog::write("Settings", "Failed to set launch at login:",
                            {{"error", error->description}, {"domain", error->domain}});
            // Reported only when an error reporter is configured, tagged with the call that
            // failed.
            if (deps_.errorReporter) {
                deps_.errorReporter->capture(
                    *error, ReportLevel::error, std::nullopt,
                    {{"operation", enabled ? "LaunchAtLogin.registerAtLogin"
                                           : "LaunchAtLogin.unregisterAtLogin"}});
            }
        }
    }
    publish();
}

void GeneralSettingsView::setShowInTray(bool show) {
    Preferences::setShowMenuBarIcon(*deps_.preferences, show);
    track(AnalyticsEvent::settingsMenuBarIconToggled, {{"enabled", show}});
    // The new visibility travels in the notification's user info under showUserInfoKey.
    deps_.defaultCenter->post(NotificationName::toggleStatusBarIcon, {},
                              {{NotificationName::showUserInfoKey, show}});
    publish();
}

void GeneralSettingsView::selectActivationMode(OverlayActivationMode mode) {
    auto& store = *deps_.preferences;
    if (Preferences::overlayActivationMode(store) == mode) {
        return;
    }
    Preferences::setOverlayActivationMode(store, mode);
    track(AnalyticsEvent::settingsActivationModeChanged, {{"mode", std::string(rawValue(mode))}});
    publish();
}

void GeneralSettingsView::selectButtonPosition(OverlayButtonPosition position) {
    auto& store = *deps_.preferences;
    if (Preferences::overlayButtonPosition(store) == position) {
        return;
    }
    Preferences::setOverlayButtonPosition(store, position);
    track(AnalyticsEvent::settingsButtonPositionChanged,
          {{"position", std::string(rawValue(position))}});
    publish();
}

void GeneralSettingsView::opacitySliderMoved(double value) {
    // Only moves the slider; storing happens when the slider delivers a value to the callback set
    // in create.
    opacitySlider_.userMovedTo(value);
}

void GeneralSettingsView::opacityDelivered(double value) {
    auto& store = *deps_.preferences;
    // Exact comparison with the raw stored number: delivering the stored value again writes and
    // tracks nothing.
    if (store.doubleValue(PreferenceKey::overlayOpacity) == value) {
        return;
    }
    Preferences::setOverlayOpacity(store, value);
    track(AnalyticsEvent::settingsOverlayOpacityAdjusted, {{"value", value}});
    publish();
}

void GeneralSettingsView::selectLanguage(AppLanguage language) {
    auto& store = *deps_.preferences;
    // The stored value is optional; when nothing is stored the comparison fails, so the choice is
    // written.
    if (Preferences::preferredLanguage(store) == std::string(rawValue(language))) {
        return;
    }
    Preferences::setPreferredLanguage(store, language);
    if (deps_.localizationManager) {
        // Posts the language change, on which this view renews its texts.
        deps_.localizationManager->apply(language);
    }
    publish();
}

void GeneralSettingsView::loadExcludedApps() {
    const auto stored = Preferences::snapshotExcludedAppBundleIDs(*deps_.preferences);
    // Building a set drops duplicate identifiers from the stored list.
    excludedAppBundleIDs_ = std::set<std::string>(stored.begin(), stored.end());
}

void GeneralSettingsView::persistExcludedApps() {
    // A std::set iterates in plain byte order: the stored list is always sorted.
    Preferences::setSnapshotExcludedAppBundleIDs(
        *deps_.preferences,
        std::vector<std::string>(excludedAppBundleIDs_.begin(), excludedAppBundleIDs_.end()));
    // Rescanning after the post gives newly excluded applications that the scan lacks their
    // display name and icon in the list.
    deps_.defaultCenter->post(NotificationName::excludedAppsDidChange);
    scanInstalledApps();
}

void GeneralSettingsView::setExcluded(const std::string& bundleID, bool excluded) {
    // An empty identifier changes nothing and publishes nothing.
    if (bundleID.empty()) {
        return;
    }
    if (excluded) {
        // Only a new insertion is tracked; removals are tracked by removeTagTapped before it calls
        // here.
        if (excludedAppBundleIDs_.insert(bundleID).second) {
            track(AnalyticsEvent::settingsExcludedAppAdded,
                  {{"bundle_id", bundleID}, {"app_name", appDisplayName(bundleID)}});
        }
    } else {
        excludedAppBundleIDs_.erase(bundleID);
    }
    // Persisted and posted even when the set did not change, for example after erasing an absent
    // identifier.
    persistExcludedApps();
    publish();
}

void GeneralSettingsView::removeTagTapped(const std::string& bundleID) {
    // Tracked before removal, whether or not the identifier was excluded.
    track(AnalyticsEvent::settingsExcludedAppRemoved,
          {{"bundle_id", bundleID}, {"app_name", appDisplayName(bundleID)}});
    setExcluded(bundleID, false);
}

void GeneralSettingsView::manageTapped() {
    track(AnalyticsEvent::settingsManageExcludedAppsTapped,
          {{"excluded_count", static_cast<std::int64_t>(excludedAppBundleIDs_.size())}});
    // Scanned before the chooser opens so that its list is current.
    scanInstalledApps();
    isChoosingApplication_ = true;
    publish();
}

void GeneralSettingsView::applicationChosen(const std::optional<std::string>& path) {
    // Cleared first so that every outcome closes the chooser. A cancel, a missing
    // installed-applications service or a file without an identifier falls through to publish.
    isChoosingApplication_ = false;
    std::optional<InstalledApplication> chosen;
    if (path && deps_.installedApplications) {
        chosen = deps_.installedApplications->applicationAt(*path, interfaceLocale());
    }
    if (chosen && !chosen->bundleIdentifier.empty()) {
        setExcluded(chosen->bundleIdentifier, true);
        // setExcluded already publishes, so returning here avoids a second publish.
        return;
    }
    publish();
}

std::string GeneralSettingsView::appDisplayName(const std::string& bundleID) const {
    if (deps_.workspace) {
        // The first running instance with a non-empty name wins; an empty installed name also
        // falls through to the identifier.
        for (const auto& running : deps_.workspace->runningApplications(bundleID)) {
            if (const std::string name = running->localizedName(); !name.empty()) {
                return name;
            }
        }
    }
    if (deps_.installedApplications) {
        if (auto installed = deps_.installedApplications->application(bundleID, interfaceLocale());
            installed && !installed->name.empty()) {
            return installed->name;
        }
    }
    return bundleID;
}

ImageRef GeneralSettingsView::appIcon(const std::string& bundleID) const {
    // Without a workspace no icon is found. Otherwise the first running instance's icon is used,
    // then the icon of the file the workspace maps the identifier to.
    if (!deps_.workspace) {
        return nullptr;
    }
    for (const auto& running : deps_.workspace->runningApplications(bundleID)) {
        if (auto icon = running->icon()) {
            return icon;
        }
    }
    if (auto path = deps_.workspace->pathForApplication(bundleID)) {
        return deps_.workspace->iconForFile(*path);
    }
    return nullptr;
}

void GeneralSettingsView::scanInstalledApps() {
    // A map keyed by identifier merges duplicates from the scan, with the later entry replacing
    // the earlier one; applications without an identifier are skipped.
    std::map<std::string, InstalledAppInfo> byIdentifier;
    if (deps_.installedApplications) {
        for (const auto& app : deps_.installedApplications->scan(interfaceLocale())) {
            if (app.bundleIdentifier.empty()) {
                continue;
            }
            ImageRef icon = deps_.workspace && !app.path.empty()
                                ? deps_.workspace->iconForFile(app.path)
                                : nullptr;
            byIdentifier[app.bundleIdentifier] = {app.bundleIdentifier, app.name, std::move(icon)};
        }
    }
    for (const auto& bundleID : excludedAppBundleIDs_) {
        if (!byIdentifier.contains(bundleID)) {
            // Excluded applications the scan did not find still get an entry, named and given an
            // icon through the running or installed lookups.
            byIdentifier[bundleID] = {bundleID, appDisplayName(bundleID), appIcon(bundleID)};
        }
    }
    availableExcludedApps_.clear();
    for (auto& [id, app] : byIdentifier) {
        availableExcludedApps_.push_back(std::move(app));
    }
    // The map iterates by identifier; this re-sorts the list by name for display.
    std::sort(availableExcludedApps_.begin(), availableExcludedApps_.end(), appNameLess);
}

void GeneralSettingsView::publish() {
    const auto& store = *deps_.preferences;
    GeneralSettingsState state;
    state.selectedTab = selectedTab_;
    state.theme = Preferences::appTheme(store);
    state.launchAtLogin = Preferences::launchAtLogin(store);
    state.showInTray = Preferences::showMenuBarIcon(store);
    state.activationMode = Preferences::overlayActivationMode(store);
    state.buttonPosition = Preferences::overlayButtonPosition(store);
    state.opacity = Preferences::overlayOpacity(store);
    // Keeps the slider in step with the stored opacity before its value is formatted.
    opacitySlider_.setValue(state.opacity);
    state.opacityText = opacityPercentText(opacitySlider_.value());
    // A missing or unparsable stored language reads as system.
    state.language = parseAppLanguage(Preferences::preferredLanguage(store).value_or(""))
                         .value_or(AppLanguage::system);
    state.availableApps = availableExcludedApps_;
    state.isChoosingApplication = isChoosingApplication_;
    state.hasScreenRecordingPermission = permissionManager_->hasScreenRecordingPermission();
    state.hasAccessibilityPermission = permissionManager_->hasAccessibilityPermission();

    std::vector<InstalledAppInfo> tags;
    // A linear search runs for each excluded identifier. The set yields identifier order, so the
    // tags are re-sorted by name below.
    for (const auto& bundleID : excludedAppBundleIDs_) {
        auto known = std::find_if(
            availableExcludedApps_.begin(), availableExcludedApps_.end(),
            [&](const InstalledAppInfo& app) { return app.bundleIdentifier == bundleID; });
        tags.push_back(known != availableExcludedApps_.end()
                           ? *known
                           // Every excluded application is in the list once scanned; until the
                           // screen is shown the identifier stands in, which spares the lookups.
                           : InstalledAppInfo{bundleID, bundleID, nullptr});
    }
    std::sort(tags.begin(), tags.end(), appNameLess);
    std::vector<double> widths;
    for (const auto& tag : tags) {
        // Widths are measured once and passed both to the row layout and into each tag; the
        // layout's indices map back to both tags and widths.
        widths.push_back(ExcludedAppTagLayout::tagWidth(tag.name, *deps_.textMetrics));
    }
    for (const auto& row : ExcludedAppTagLayout::rows(widths)) {
        auto& shown = state.tagRows.emplace_back();
        for (std::size_t index : row) {
            shown.push_back({tags[index], widths[index]});
        }
    }
    // Set only when something differs, so an unchanged state is never set again.
    if (!(state == state_.get())) {
        state_.set(std::move(state));
    }
}

}  // namespace tovalo
