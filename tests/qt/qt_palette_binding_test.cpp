/*
 * Checks that the palette binding turns the themed look into a QPalette and pushes it through the
 * setter it is given. The palette is pushed again whenever the chosen theme or the desktop's
 * scheme changes. The static paletteFor is checked to keep the alpha of translucent colours. The
 * fixture drives the real application palette and puts back the one captured when the fixture was
 * built.
 */
#include "platform/qt/qt_palette_binding.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <memory>

#include "support/theme_desktop.h"

namespace tovalo::qt {
namespace {

using Match = DesktopAppearance::Match;

// The binding over the themed desktop, setting the real application palette (restored
// afterwards).
class QtPaletteBindingTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The binding is released before the original palette is put back.
        binding.reset();
        QGuiApplication::setPalette(originalPalette_);
    }

    // Made on demand so a test can pick a theme first; the setter is the only path from the
    // binding to the application palette.
    void makeBinding() {
        binding = std::make_unique<QtPaletteBinding>(
            world.watchDependencies(),
            [](const QPalette& palette) { QGuiApplication::setPalette(palette); });
    }
    // Reads the live application palette, in the Active group unless told otherwise.
    static QColor applied(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
        return QGuiApplication::palette().color(group, role);
    }
    static QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

    tovalo::testing::ThemeDesktop world{OperatingSystemVersion{26, 0, 0}};
    std::unique_ptr<QtPaletteBinding> binding;

  private:
    // Captured at construction, before any binding has set a palette.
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

    // The binding made above follows the change without being rebuilt.
    world.choose(AppTheme::dark);
    EXPECT_EQ(applied(QPalette::Window), rgb(34, 35, 40));
    EXPECT_EQ(applied(QPalette::Base), rgb(46, 46, 46));
    EXPECT_EQ(applied(QPalette::AlternateBase), rgb(42, 42, 42));
    EXPECT_EQ(applied(QPalette::Highlight), rgb(37, 140, 255));
    EXPECT_EQ(applied(QPalette::Link), rgb(37, 140, 255));
    EXPECT_EQ(applied(QPalette::PlaceholderText), rgb(176, 179, 184));
    EXPECT_EQ(applied(QPalette::Text, QPalette::Disabled), rgb(154, 160, 166));
    EXPECT_GT(applied(QPalette::WindowText).lightness(), 200);
    // The Inactive group gets the same window colour as the Active one.
    EXPECT_EQ(applied(QPalette::Window, QPalette::Inactive), rgb(34, 35, 40));
}

TEST_F(QtPaletteBindingTest, SystemFollowsTheDesktopsScheme) {
    // System is chosen before the binding exists, so its first palette already follows the
    // desktop, which starts light.
    world.choose(AppTheme::system);
    makeBinding();
    EXPECT_EQ(applied(QPalette::Window), rgb(246, 247, 250));

    world.desktopTurns(Match::dark);
    EXPECT_EQ(applied(QPalette::Window), rgb(34, 35, 40));

    world.desktopTurns(Match::light);
    EXPECT_EQ(applied(QPalette::Window), rgb(246, 247, 250));
}

TEST_F(QtPaletteBindingTest, TranslucentColoursKeepTheirOpacity) {
    // Light before 26: the status text is black at 0.55, the secondary text the desktop's.
    const ThemedLook look =
        ThemedLook::of(AppTheme::light, AppTheme::light, OperatingSystemVersion{15, 0, 0});
    // Static: no binding or desktop is needed to map a look to a palette.
    const QPalette palette = QtPaletteBinding::paletteFor(look);
    const QColor status = palette.color(QPalette::Disabled, QPalette::Text);
    // RGB and alpha are compared separately, because QColor equality would include the alpha.
    EXPECT_EQ(status.rgb(), QColor(0, 0, 0).rgb());
    EXPECT_NEAR(status.alphaF(), 0.55, 0.01);
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    EXPECT_NEAR(secondary.alphaF(), 0.5, 0.01);
    EXPECT_EQ(palette.color(QPalette::Base), QColor(250, 251, 255));
}

}  // namespace
}  // namespace tovalo::qt
