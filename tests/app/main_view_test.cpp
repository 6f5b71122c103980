// The main window's view: which pages exist for each selected tab, and when it announces that
// the window must repaint for a new appearance.

#include "screens/main_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_desktop_appearance.h"
#include "platform/sim/sim_operating_system_info.h"
#include "prefs/notification_name.h"
#include "prefs/preference_key.h"

namespace tovalo {
namespace {

// Rows pair a page with the selected tab. The settings and about rows expect built true but shown
// false while another tab is selected. The snapshot rows expect both false, so only that page is
// dropped entirely when the user leaves it.
TEST(MainViewPagesTest, TheWindowsPageExistsOnlyWhileSelectedTheOthersAlways) {
    const struct {
        TabBarType page;
        TabBarType selected;
        bool built;
        bool shown;
    } cases[] = {
        {TabBarType::windowSnapshot, TabBarType::windowSnapshot, true, true},
        {TabBarType::windowSnapshot, TabBarType::generalSettings, false, false},
        {TabBarType::windowSnapshot, TabBarType::about, false, false},
        {TabBarType::generalSettings, TabBarType::windowSnapshot, true, false},
        {TabBarType::generalSettings, TabBarType::generalSettings, true, true},
        {TabBarType::about, TabBarType::generalSettings, true, false},
        {TabBarType::about, TabBarType::about, true, true},
    };
    for (const auto& c : cases) {
        // The trace tags a failing expectation with the raw values of the pair, since every row
        // otherwise reports the same source location.
        SCOPED_TRACE(testing::Message() << rawValue(c.page) << " with " << rawValue(c.selected));
        EXPECT_EQ(MainView::isPageBuilt(c.page, c.selected), c.built);
        EXPECT_EQ(MainView::isPageShown(c.page, c.selected), c.shown);
    }
}

class MainViewThemeTest : public ::testing::Test {
  protected:
    // The observer is added only after the view is created, so anything the view's construction
    // might post is not counted.
    MainViewThemeTest() {
        view = MainView::create({
            .runtime = runtime,
            .store = store,
            .defaultCenter = center,
            .appState = AppState::create(*store, *center),
            .themeManager = themes,
            .translator = std::make_shared<EnglishTranslator>(),
            .operatingSystem = std::make_shared<sim::SimOperatingSystemInfo>(),
        });
        observer = center->addObserver(NotificationName::appThemeDidChange,
                                       [this](const Notification&) { ++themeAnnouncements; });
    }

    // Members are initialised in declaration order before the constructor body runs. The store
    // needs the centre, and the theme manager needs the store, both centres, the runtime and the
    // appearance. Reordering these declarations would hand those constructors empty pointers.
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>("default");
    std::shared_ptr<NotificationCenter> distributed =
        std::make_shared<NotificationCenter>("distributed");
    std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(center.get());
    std::shared_ptr<sim::SimDesktopAppearance> appearance =
        std::make_shared<sim::SimDesktopAppearance>();
    std::shared_ptr<ThemeManager> themes =
        ThemeManager::create({store, center, distributed, runtime, appearance});
    std::shared_ptr<MainView> view;
    ObserverToken observer;
    int themeAnnouncements = 0;
};

TEST_F(MainViewThemeTest, ChangingTheStoredChoiceAnnouncesOnceOtherPreferencesDoNot) {
    store->setString(PreferenceKey::appTheme, "dark");
    // The count is read only after the manual runtime has run all queued work.
    runtime->runUntilIdle();
    EXPECT_EQ(themeAnnouncements, 1);
    EXPECT_EQ(view->state().get().look.appearance, Appearance::dark);

    // Writing an unrelated preference and then the same theme value again must add nothing, so
    // announcements follow a change of theme, not every store write.
    store->setDouble(PreferenceKey::overlayOpacity, 0.5);
    store->setString(PreferenceKey::appTheme, "dark");
    runtime->runUntilIdle();
    EXPECT_EQ(themeAnnouncements, 1);
}

TEST_F(MainViewThemeTest, TheDesktopThemeCountsOnlyWhileTheChoiceIsSystem) {
    store->setString(PreferenceKey::appTheme, "light");
    runtime->runUntilIdle();
    const int afterChoice = themeAnnouncements;

    // The desktop theme is changed directly, without draining the runtime. While the stored choice
    // is light, this must leave both the count and the view's appearance unchanged.
    themes->currentSystemTheme().set(AppTheme::dark);
    EXPECT_EQ(themeAnnouncements, afterChoice);
    EXPECT_EQ(view->state().get().look.appearance, Appearance::light);

    store->setString(PreferenceKey::appTheme, "system");
    runtime->runUntilIdle();
    const int afterSystem = themeAnnouncements;
    // Once the choice is system, the same kind of change must announce exactly once, immediately
    // and without draining the runtime.
    themes->currentSystemTheme().set(AppTheme::light);
    EXPECT_EQ(themeAnnouncements, afterSystem + 1);
}

}  // namespace
}  // namespace tovalo
