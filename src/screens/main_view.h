#pragma once

// What the main window shows: the tab bar over the page of the selected tab, painted in the
// themed look. The Windows page exists only while its tab is selected (its thumbnails stop when
// the user looks elsewhere); Settings and About are kept and only hidden. The view also announces
// "appThemeDidChange" when the stored appearance choice changes, and when the detected desktop
// theme changes while that choice is "system", so the window repaints its background. The front
// draws `state()` and forwards clicks to `tabBar()`. Made by the main window for each opening
// and released when it closes. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "base/published.h"
#include "base/subscription.h"
#include "platform/operating_system_info.h"
#include "platform/platform_window.h"
#include "platform/translator.h"
#include "prefs/app_language.h"
#include "prefs/app_state.h"
#include "prefs/theme_manager.h"
#include "prefs/themed_look.h"
#include "prefs/themed_look_watch.h"
#include "screens/top_tab_bar.h"

namespace tovalo {

struct MainViewState {
    TabBarType selectedTab = TabBarType::windowSnapshot;
    ThemedLook look;
    // The interface language the labels are in.
    AppLanguage language = AppLanguage::system;

    friend bool operator==(const MainViewState&, const MainViewState&) = default;
};

class MainView final : public WindowContent, public std::enable_shared_from_this<MainView> {
  public:
    static constexpr Size kMinimumSize{480, 300};

    // All required except `onTabChanged`.
    struct Dependencies {
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<PreferencesStore> store;
        // Carries "defaultsDidChange"; receives "appThemeDidChange".
        std::shared_ptr<NotificationCenter> defaultCenter;
        std::shared_ptr<AppState> appState;
        std::shared_ptr<ThemeManager> themeManager;
        std::shared_ptr<const Translator> translator;
        std::shared_ptr<const OperatingSystemInfo> operatingSystem;
        TopTabBar::TabChanged onTabChanged{};
    };

    static std::shared_ptr<MainView> create(Dependencies dependencies);
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    TopTabBar& tabBar() { return tabBar_; }
    const TopTabBar& tabBar() const { return tabBar_; }
    // Republished on every change of tab, look or language.
    Published<MainViewState>& state() { return state_; }

    // Whether the page of `page` exists while `selected` is the selected tab.
    static bool isPageBuilt(TabBarType page, TabBarType selected);
    // Whether it is shown and takes the pointer.
    static bool isPageShown(TabBarType page, TabBarType selected) { return page == selected; }

  private:
    explicit MainView(Dependencies dependencies);
    void observe();
    void republish();
    void storedThemeMayHaveChanged();
    void systemThemeChanged();

    Dependencies deps_;
    TopTabBar tabBar_;
    Published<MainViewState> state_;
    std::shared_ptr<ThemedLookWatch> lookWatch_;
    std::optional<std::string> storedTheme_;
    Subscription tabSubscription_;
    Subscription languageSubscription_;
    Subscription systemThemeSubscription_;
    ObserverToken preferencesObserver_;
};

}  // namespace tovalo
