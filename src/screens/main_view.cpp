/*
 * Builds the main window's published state from the selected tab, the themed look and the
 * language, and posts theme-change announcements. create constructs the view, wires its observers
 * through weak_from_this and then publishes the first state. Every callback is given the view only
 * weakly, so none of them keeps it alive. The stored theme string is cached, so a defaults change
 * posts appThemeDidChange only when that string actually differs.
 */
#include "screens/main_view.h"

#include <utility>

#include "prefs/app_theme.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"
#include "prefs/preferences.h"

namespace tovalo {

// storedTheme_ is seeded here, so a later defaults notification posts only if the stored value has
// moved away from the one at creation.
MainView::MainView(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      tabBar_(deps_.appState, deps_.translator, TopTabBar::kDefaultTabWidth, deps_.onTabChanged),
      storedTheme_(deps_.store->stringValue(PreferenceKey::appTheme)) {}

std::shared_ptr<MainView> MainView::create(Dependencies dependencies) {
    // Built with new because the constructor is private; observe must come after, since
    // weak_from_this is empty until a shared_ptr owns the object.
    std::shared_ptr<MainView> view(new MainView(std::move(dependencies)));
    view->observe();
    view->republish();
    return view;
}

// Only the window snapshot page is dropped when not selected; for example, Settings is built while
// About is selected, but Windows is not built while Settings is selected.
bool MainView::isPageBuilt(TabBarType page, TabBarType selected) {
    return page != TabBarType::windowSnapshot || page == selected;
}

void MainView::observe() {
    std::weak_ptr<MainView> weak = weak_from_this();
    lookWatch_ = ThemedLookWatch::create({.store = deps_.store,
                                          .defaultCenter = deps_.defaultCenter,
                                          .runtime = deps_.runtime,
                                          .themeManager = deps_.themeManager,
                                          .operatingSystem = deps_.operatingSystem},
                                         [weak](const ThemedLook&) {
                                             if (auto self = weak.lock()) {
                                                 self->republish();
                                             }
                                         });
    tabSubscription_ = deps_.appState->selectedTab().subscribe(
        weak, std::function<void(MainView&, const TabBarType&)>(
                  [](MainView& self, const TabBarType&) { self.republish(); }));
    languageSubscription_ = deps_.appState->preferredLanguage().subscribe(
        weak, std::function<void(MainView&, const AppLanguage&)>(
                  [](MainView& self, const AppLanguage&) { self.republish(); }));
    systemThemeSubscription_ = deps_.themeManager->currentSystemTheme().subscribe(
        weak, std::function<void(MainView&, const AppTheme&)>(
                  [](MainView& self, const AppTheme&) { self.systemThemeChanged(); }));
    preferencesObserver_ = deps_.defaultCenter->addObserver(
        kDefaultsDidChangeNotification, deps_.runtime->mainQueue(), [weak](const Notification&) {
            if (auto self = weak.lock()) {
                self->storedThemeMayHaveChanged();
            }
        });
}

// Falls back to a default look while lookWatch_ is unset.
void MainView::republish() {
    MainViewState next{
        .selectedTab = deps_.appState->selectedTab().get(),
        .look = lookWatch_ ? lookWatch_->currentLook() : ThemedLook{},
        .language = deps_.appState->preferredLanguage().get(),
    };
    state_.set(std::move(next));
}

// Compares the raw stored string, so a defaults change to another key, or a write of the same
// value, posts nothing.
void MainView::storedThemeMayHaveChanged() {
    auto stored = deps_.store->stringValue(PreferenceKey::appTheme);
    if (stored == storedTheme_) {
        return;
    }
    storedTheme_ = std::move(stored);
    deps_.defaultCenter->post(NotificationName::appThemeDidChange);
}

void MainView::systemThemeChanged() {
    // A fixed light or dark choice does not follow the desktop.
    if (Preferences::appTheme(*deps_.store) == AppTheme::system) {
        deps_.defaultCenter->post(NotificationName::appThemeDidChange);
    }
}

}  // namespace tovalo
