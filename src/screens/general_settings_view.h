#pragma once

// The settings tab of the main window: its two inner tabs, and the general tab's preferences —
// appearance, launch at login, the tray icon, the overlays' activation mode, button corner and
// opacity, the applications excluded from the picker and the window lists, and the interface
// language. Every change is written to the preferences at once, announced where other parts
// react, and reported as an analytics event. The front draws `state()` with `texts()` and
// forwards input; the excluded applications' tags come already wrapped into rows.
//
// It checks the permissions (for the shortcut rows) when shown and whenever the application
// becomes active. Made by the main window; main thread only.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "base/published.h"
#include "base/subscription.h"
#include "platform/installed_applications.h"
#include "platform/launch_at_login.h"
#include "platform/operating_system_info.h"
#include "platform/text_metrics.h"
#include "platform/translator.h"
#include "platform/workspace.h"
#include "prefs/app_language.h"
#include "prefs/app_state.h"
#include "prefs/app_theme.h"
#include "prefs/localization_manager.h"
#include "prefs/overlay_activation_mode.h"
#include "prefs/overlay_button_position.h"
#include "screens/general_settings_texts.h"
#include "screens/installed_app_info.h"
#include "screens/permission_manager.h"
#include "screens/settings_tab.h"
#include "screens/ticked_slider.h"
#include "telemetry/analytics_tracker.h"
#include "telemetry/error_reporter.h"

namespace tovalo {

struct ExcludedAppTag {
    InstalledAppInfo app;
    double width = 0;

    friend bool operator==(const ExcludedAppTag&, const ExcludedAppTag&) = default;
};

struct GeneralSettingsState {
    SettingsTab selectedTab = SettingsTab::general;
    AppTheme theme = AppTheme::system;
    bool launchAtLogin = false;
    bool showInTray = true;
    OverlayActivationMode activationMode = OverlayActivationMode::hover;
    OverlayButtonPosition buttonPosition = OverlayButtonPosition::topTrailing;
    double opacity = 1.0;
    // "%.0f%%" of the opacity × 100: "20%" ... "100%".
    std::string opacityText;
    AppLanguage language = AppLanguage::system;
    // The known applications, sorted by name.
    std::vector<InstalledAppInfo> availableApps;
    // The excluded applications' tags, sorted by name and wrapped into rows.
    std::vector<std::vector<ExcludedAppTag>> tagRows;
    // "Manage" was pressed: the front shows its application chooser until `applicationChosen`.
    bool isChoosingApplication = false;
    bool hasScreenRecordingPermission = false;
    bool hasAccessibilityPermission = false;

    friend bool operator==(const GeneralSettingsState&, const GeneralSettingsState&) = default;
};

struct GeneralSettingsLayout {
    static constexpr double kContentWidth = 520;
    static constexpr double kGeneralPadding = 20;
    static constexpr double kShortcutsPadding = 16;
    static constexpr double kIconFrame = 28;
    static constexpr double kLabelWidth = 135;
    static constexpr double kThemePickerWidth = 160;
    static constexpr double kRadioSpacing = 24;
    static constexpr double kPositionButtonMinWidth = 110;
    static constexpr double kSliderWidth = 200;
    static constexpr double kOpacityLabelWidth = 40;
    static constexpr double kTabSpacing = 10;
    static constexpr double kTabFontSize = 13;
};

class GeneralSettingsView : public std::enable_shared_from_this<GeneralSettingsView> {
  public:
    static constexpr double kMinOpacity = 0.2;
    static constexpr double kMaxOpacity = 1.0;
    static constexpr int kOpacityTickMarks = 9;

    struct Dependencies {
        // Required.
        std::shared_ptr<PreferencesStore> preferences;
        std::shared_ptr<NotificationCenter> defaultCenter;
        std::shared_ptr<const Translator> translator;
        std::shared_ptr<const TextMetrics> textMetrics;
        // Optional; each missing one leaves out what needs it.
        std::shared_ptr<AnalyticsTracker> analytics;
        std::shared_ptr<ErrorReporter> errorReporter;
        std::shared_ptr<const Workspace> workspace;
        std::shared_ptr<const InstalledApplications> installedApplications;
        std::shared_ptr<LaunchAtLogin> launchAtLogin;
        std::shared_ptr<LocalizationManager> localizationManager;
        std::shared_ptr<AppState> appState;
        std::shared_ptr<const OperatingSystemInfo> operatingSystem;
        std::shared_ptr<const Permissions> permissions;
    };

    // Observes the application becoming active (main queue of `runtime`) and language changes,
    // holding the view weakly.
    static std::shared_ptr<GeneralSettingsView> create(Dependencies dependencies,
                                                       const DispatchRuntime& runtime);
    GeneralSettingsView(const GeneralSettingsView&) = delete;
    GeneralSettingsView& operator=(const GeneralSettingsView&) = delete;

    Published<GeneralSettingsState>& state() { return state_; }
    const GeneralSettingsTexts& texts() const { return texts_; }
    const TickedSlider& opacitySlider() const { return opacitySlider_; }
    // Owned by the view; the shortcuts tab reads its two flags.
    const std::shared_ptr<PermissionManager>& permissionManager() const {
        return permissionManager_;
    }

    // The screen came up: the excluded list, the installed applications and the permissions are
    // read again.
    void shown();

    void selectTab(SettingsTab tab);
    void selectTheme(AppTheme theme);
    void setLaunchAtLogin(bool enabled);
    void setShowInTray(bool show);
    // Choosing the stored one does nothing.
    void selectActivationMode(OverlayActivationMode mode);
    void selectButtonPosition(OverlayButtonPosition position);
    // The slider moved (any value: kept within 0.2–1.0).
    void opacitySliderMoved(double value);
    // Stores the choice under "preferredLanguage" and applies it at once.
    void selectLanguage(AppLanguage language);

    // "Manage": sends its event, scans again and asks the front for its chooser.
    void manageTapped();
    // The chooser closed: `path` is the chosen application's file (nullopt: cancelled). A file
    // that is no application is ignored.
    void applicationChosen(const std::optional<std::string>& path);
    // Adds or removes an excluded application (the chooser's list may call it directly).
    void setExcluded(const std::string& bundleID, bool excluded);
    // A tag's close mark.
    void removeTagTapped(const std::string& bundleID);

    // The running application's name, else the installed one's, else the identifier.
    std::string appDisplayName(const std::string& bundleID) const;
    // The running application's icon, else the installed file's; none when not found.
    ImageRef appIcon(const std::string& bundleID) const;

  private:
    explicit GeneralSettingsView(Dependencies dependencies);
    void loadExcludedApps();
    void persistExcludedApps();
    void scanInstalledApps();
    std::string interfaceLocale() const;
    void publish();
    void languageChanged();
    void track(const char* event, ValueMap properties = {}) const;
    void opacityDelivered(double value);

    const Dependencies deps_;
    GeneralSettingsTexts texts_;
    std::shared_ptr<PermissionManager> permissionManager_;
    SettingsTab selectedTab_ = SettingsTab::general;
    std::set<std::string> excludedAppBundleIDs_;
    std::vector<InstalledAppInfo> availableExcludedApps_;
    bool isChoosingApplication_ = false;
    TickedSlider opacitySlider_;
    Published<GeneralSettingsState> state_;
    std::vector<Subscription> subscriptions_;
    std::vector<ObserverToken> observers_;
};

// "%.0f%%" of `opacity` × 100.
std::string opacityPercentText(double opacity);

// The order tags and the list of known applications are shown in: by name, ignoring the case of
// ASCII letters, then by the name as it is, then by identifier.
bool appNameLess(const InstalledAppInfo& a, const InstalledAppInfo& b);

}  // namespace tovalo
