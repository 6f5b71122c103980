#include "platform/qt/qt_palette_binding.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <memory>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_desktop_appearance.h"
#include "platform/sim/sim_operating_system_info.h"
#include "prefs/app_styles.h"
#include "prefs/preferences.h"

namespace tovalo::qt {
namespace {

using Match = DesktopAppearance::Match;

// The binding over a simulated desktop appearance, setting the real application palette
// (restored afterwards).
class QtPaletteBindingTest : public ::testing::Test {
  protected:
    void TearDown() override {
        runtime->runUntilIdle();
        QGuiApplication::setPalette(originalPalette_);
    }

    void makeBinding() {
        binding = std::make_unique<QtPaletteBinding>(
            ThemedLookWatch::Dependencies{.store = store,
                                          .defaultCenter = defaultCenter,
                                          .runtime = runtime,
                                          .themeManager = manager,
                                          .operatingSystem = os},
            [](const QPalette& palette) { QGuiApplication::setPalette(palette); });
    }
    void choose(AppTheme theme) {
        Preferences::setAppTheme(*store, theme);
        runtime->runUntilIdle();
    }
    static QColor applied(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
        return QGuiApplication::palette().color(group, role);
    }
    static QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<NotificationCenter> defaultCenter = std::make_shared<NotificationCenter>();
    std::shared_ptr<NotificationCenter> distributedCenter =
        std::make_shared<NotificationCenter>("distributed");
    std::shared_ptr<InMemoryPreferencesStore> store =
        std::make_shared<InMemoryPreferencesStore>(defaultCenter.get());
    std::shared_ptr<sim::SimDesktopAppearance> desktop =
        std::make_shared<sim::SimDesktopAppearance>(distributedCenter);
    std::shared_ptr<sim::SimOperatingSystemInfo> os =
        std::make_shared<sim::SimOperatingSystemInfo>(OperatingSystemVersion{26, 0, 0});
    std::shared_ptr<ThemeManager> manager =
        ThemeManager::create({.store = store,
                              .defaultCenter = defaultCenter,
                              .distributedCenter = distributedCenter,
                              .runtime = runtime,
                              .appearance = desktop});
    std::unique_ptr<QtPaletteBinding> binding;

  private:
    const QPalette originalPalette_ = QGuiApplication::palette();
};

TEST_F(QtPaletteBindingTest, SwitchingTheThemeRepaintsTheApplicationPalette) {
    makeBinding();
    // Light from 26: window (246, 247, 250), cards white, accent (0, 122, 255).
    EXPECT_EQ(applied(QPalette::Window), rgb(246, 247, 250));
    EXPECT_EQ(applied(QPalette::Base), rgb(255, 255, 255));
    EXPECT_EQ(applied(QPalette::Button), rgb(240, 243, 250));
    EXPECT_EQ(applied(QPalette::Highlight), rgb(0, 122, 255));
    EXPECT_LT(applied(QPalette::WindowText).lightness(), 128);

    choose(AppTheme::dark);
    EXPECT_EQ(applied(QPalette::Window), rgb(34, 35, 40));
    EXPECT_EQ(applied(QPalette::Base), rgb(46, 46, 46));
    EXPECT_EQ(applied(QPalette::AlternateBase), rgb(42, 42, 42));
    EXPECT_EQ(applied(QPalette::Highlight), rgb(37, 140, 255));
    EXPECT_EQ(applied(QPalette::Link), rgb(37, 140, 255));
    EXPECT_EQ(applied(QPalette::PlaceholderText), rgb(176, 179, 184));
    EXPECT_EQ(applied(QPalette::Text, QPalette::Disabled), rgb(154, 160, 166));
    EXPECT_GT(applied(QPalette::WindowText).lightness(), 200);
    EXPECT_EQ(applied(QPalette::Window, QPalette::Inactive), rgb(34, 35, 40));
}

TEST_F(QtPaletteBindingTest, SystemFollowsTheDesktopsScheme) {
    choose(AppTheme::system);
    makeBinding();
    EXPECT_EQ(applied(QPalette::Window), rgb(246, 247, 250));

    desktop->setAppearance(Match::dark);
    runtime->runUntilIdle();
    EXPECT_EQ(applied(QPalette::Window), rgb(34, 35, 40));

    desktop->setAppearance(Match::light);
    runtime->runUntilIdle();
    EXPECT_EQ(applied(QPalette::Window), rgb(246, 247, 250));
}

TEST_F(QtPaletteBindingTest, TranslucentColoursKeepTheirOpacity) {
    // Light before 26: the status text is black at 0.55, the secondary text the desktop's.
    const ThemedLook look =
        ThemedLook::of(AppTheme::light, AppTheme::light, OperatingSystemVersion{15, 0, 0});
    const QPalette palette = QtPaletteBinding::paletteFor(look);
    const QColor status = palette.color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(status.rgb(), QColor(0, 0, 0).rgb());
    EXPECT_NEAR(status.alphaF(), 0.55, 0.01);
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    EXPECT_NEAR(secondary.alphaF(), 0.5, 0.01);
    EXPECT_EQ(palette.color(QPalette::Base), QColor(250, 251, 255));
}

}  // namespace
}  // namespace tovalo::qt
