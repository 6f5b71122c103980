/*
 * Tests QtDesktopAppearance on a private bus. Each test starts a dbus-daemon, sometimes a fake
 * portal, and builds the appearance on a connection of its own. It then drives the appearance
 * through the portal's answers and signals or through the application palette, and checks
 * `bestMatch`, the parsed portal scheme and the interfaceThemeChanged notifications collected in
 * `posted_`. Tests are skipped when dbus-daemon cannot start. A parameterised suite covers the
 * first read, well formed or broken; the other tests cover change signals, a portal that starts
 * later, the palette fallback and the theme manager following the portal.
 */
#include "platform/qt/qt_desktop_appearance.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "base/manual_dispatch_runtime.h"
#include "fake_desktop_portal.h"
#include "platform/system_notifications.h"
#include "prefs/notification_name.h"
#include "prefs/theme_manager.h"
#include "private_bus.h"
#include "qt_test_desktop.h"

namespace tovalo::qt {
namespace {

using testing::FakeDesktopPortal;
using testing::PrivateBus;
using testing::QtTestDesktop;
using Match = DesktopAppearance::Match;
using Scheme = QtDesktopAppearance::ColorScheme;

// A private bus, a fake portal on it when a test wants one, and the application palette the
// fallback reads (restored afterwards). Records the appearance changes posted, with the answer
// the appearance gave when each was posted.
class QtDesktopAppearanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp skips the test body too, and no observer is added when the bus is not
        // up.
        if (bus_.start().isEmpty()) {
            GTEST_SKIP() << "dbus-daemon cannot run here";
        }
        tokens_.push_back(distributed_->addObserver(
            SystemNotification::interfaceThemeChanged, [this](const Notification&) {
                // Records the appearance's answer at the moment the notification is delivered, or
                // none while no appearance is set.
                posted_.push_back(appearance_ ? appearance_->bestMatch() : Match::none);
            }));
    }

    void TearDown() override {
        // The appearance is dropped before its connection is closed, the client connections before
        // the portal goes, and the palette is restored last so the next test starts from the
        // original.
        appearance_.reset();
        QDBusConnection::disconnectFromBus(kConnection);
        QDBusConnection::disconnectFromBus(kStranger);
        portal_.reset();
        QGuiApplication::setPalette(originalPalette_);
    }

    void startPortal(uint colorScheme, bool hasReadOne = true) {
        // The portal always starts answering `colorScheme`; a test may change the answer
        // afterwards through `answer` or `answerError`.
        portal_ = std::make_unique<FakeDesktopPortal>(bus_.address(), colorScheme, hasReadOne);
        ASSERT_TRUE(portal_->isRunning());
    }

    static void setPalette(bool dark) {
        QPalette palette = QGuiApplication::palette();
        // Only the Window colour is set, to a clearly dark grey or a clearly light one.
        palette.setColor(QPalette::Window, dark ? QColor(40, 40, 44) : QColor(239, 239, 239));
        QGuiApplication::setPalette(palette);
    }

    // Built on the private bus; waits until its first read of the portal is answered.
    void makeAppearance() {
        // A named connection of its own, closed by that name in TearDown.
        auto connection = QDBusConnection::connectToBus(bus_.address(), kConnection);
        ASSERT_TRUE(connection.isConnected());
        appearance_ = std::make_unique<QtDesktopAppearance>(distributed_, connection);
        // Waiting on `isReadingPortal` means every test starts from the outcome of the first read,
        // whether or not a portal is on the bus.
        ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return !appearance_->isReadingPortal(); }));
    }

    void waitForAllAfter(std::size_t count, const std::function<void()>& send) {
        ASSERT_TRUE(QtTestDesktop::receiveAllThenMarker(posted_, count, send))
            << posted_.size() << " of " << count << " changes came";
    }

    // Fixed connection names, closed in TearDown so that the next test can open them again.
    static inline const QString kConnection = QStringLiteral("tovalo-appearance");
    static inline const QString kStranger = QStringLiteral("tovalo-appearance-stranger");

    PrivateBus bus_;
    std::unique_ptr<FakeDesktopPortal> portal_;
    // The centre where interfaceThemeChanged is posted; the appearance and, in one test, the theme
    // manager both get it.
    std::shared_ptr<NotificationCenter> distributed_ = std::make_shared<NotificationCenter>("dist");
    std::vector<ObserverToken> tokens_;
    std::vector<Match> posted_;
    std::unique_ptr<QtDesktopAppearance> appearance_;
    // Captured when the fixture is built, before any test changes the palette.
    const QPalette originalPalette_ = QGuiApplication::palette();
};

// How the portal answers a ReadCase: a uint, the number as text, a signed int, a uint outside any
// variant, or a NotFound error.
enum class Answer { scheme, text, signedNumber, bare, error };

struct ReadCase {
    const char* name;
    bool portal;
    bool hasReadOne;
    Answer answer;
    // Used by every answer but `error`; 7 lies outside the schemes the cases accept.
    uint value;
    bool darkPalette;
    Match expected;
    // nullopt when the portal's answer was not taken as a scheme.
    std::optional<Scheme> scheme;
    // Changes posted once the portal answered (the palette's answer came first).
    std::vector<Match> posted;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class QtDesktopAppearanceReadTest : public QtDesktopAppearanceTest,
                                    public ::testing::WithParamInterface<ReadCase> {};

TEST_P(QtDesktopAppearanceReadTest, TakesThePortalsSchemeElseThePalette) {
    const ReadCase& c = GetParam();
    setPalette(c.darkPalette);
    if (c.portal) {
        // The portal starts answering 0 and gets the case's answer before the appearance exists,
        // so the first read sees that answer.
        startPortal(0, c.hasReadOne);
        switch (c.answer) {
            case Answer::scheme:
                portal_->answer(QVariant::fromValue(c.value));
                break;
            case Answer::text:
                portal_->answer(QVariant::fromValue(QString::number(c.value)));
                break;
            case Answer::signedNumber:
                // The same number sent as a signed int, which the Signed case expects to be
                // rejected.
                portal_->answer(QVariant::fromValue(static_cast<int>(c.value)));
                break;
            case Answer::bare:
                portal_->answer(QVariant::fromValue(c.value), false);
                break;
            case Answer::error:
                portal_->answerError(QStringLiteral("org.freedesktop.portal.Error.NotFound"));
                break;
        }
    }
    makeAppearance();
    if (portal_) {
        // Exactly one read: the first answer, good or bad, is not asked for again.
        EXPECT_EQ(portal_->reads(), 1);
    }
    EXPECT_EQ(appearance_->bestMatch(), c.expected);
    EXPECT_EQ(appearance_->portalColorScheme(), c.scheme);
    EXPECT_EQ(posted_, c.posted);
}

// Each expected list follows from the palette answering first. Dark has a light palette and scheme
// 1, so one change to dark is posted. NoPreference has a dark palette and scheme 0, so the
// palette's dark stands and nothing is posted. Each broken answer leaves the light palette's light
// in place, with nothing posted.
INSTANTIATE_TEST_SUITE_P(
    Portal, QtDesktopAppearanceReadTest,
    ::testing::Values(
        ReadCase{"Dark",
                 true,
                 true,
                 Answer::scheme,
                 1,
                 false,
                 Match::dark,
                 Scheme::preferDark,
                 {Match::dark}},
        ReadCase{"Light",
                 true,
                 true,
                 Answer::scheme,
                 2,
                 true,
                 Match::light,
                 Scheme::preferLight,
                 {Match::light}},
        // No preference says nothing about the desktop's theme: the palette does.
        ReadCase{"NoPreference",
                 true,
                 true,
                 Answer::scheme,
                 0,
                 true,
                 Match::dark,
                 Scheme::noPreference,
                 {}},
        // Before ReadOne existed, Read wrapped the value in a second variant.
        ReadCase{"OlderPortal",
                 true,
                 false,
                 Answer::scheme,
                 1,
                 false,
                 Match::dark,
                 Scheme::preferDark,
                 {Match::dark}},
        ReadCase{"NoPortal", false, true, Answer::scheme, 0, true, Match::dark, std::nullopt, {}},
        ReadCase{"Error", true, true, Answer::error, 0, false, Match::light, std::nullopt, {}},
        ReadCase{"Text", true, true, Answer::text, 1, false, Match::light, std::nullopt, {}},
        ReadCase{
            "Signed", true, true, Answer::signedNumber, 1, false, Match::light, std::nullopt, {}},
        ReadCase{
            "OutOfRange", true, true, Answer::scheme, 7, false, Match::light, std::nullopt, {}},
        ReadCase{
            "NotInAVariant", true, true, Answer::bare, 1, false, Match::light, std::nullopt, {}}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

TEST_F(QtDesktopAppearanceTest, PostsEachChangeThePortalAnnouncesOnce) {
    setPalette(false);
    startPortal(2);
    makeAppearance();
    // The first read agreed with the light palette, so nothing was posted.
    ASSERT_TRUE(posted_.empty());

    // A second client that does not own the portal's name, used to send the forged signal.
    auto stranger = QDBusConnection::connectToBus(bus_.address(), kStranger);
    ASSERT_TRUE(stranger.isConnected());
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    portal_->sendColorScheme(1);
    // The repeated 1 is no change and must not post again.
    portal_->sendColorScheme(1);
    // Only the portal's own name is believed.
    auto forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                             QStringLiteral("org.freedesktop.portal.Settings"),
                                             QStringLiteral("SettingChanged"));
    forged << appearance << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(uint{2})));
    ASSERT_TRUE(stranger.send(forged));
    // A round trip through the bus: the forged signal was passed on before the answer, so it
    // comes before the portal's next ones.
    ASSERT_TRUE(stranger.interface()
                    ->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))
                    .value());
    // Other settings, and values of another shape, say nothing.
    portal_->sendSettingChanged(appearance, QStringLiteral("accent-color"),
                                QVariant::fromValue(uint{2}));
    // The right key with a string value is ignored, and so is 9, outside the known schemes.
    portal_->sendSettingChanged(appearance, QStringLiteral("color-scheme"),
                                QVariant::fromValue(QStringLiteral("2")));
    portal_->sendColorScheme(9);
    // Still dark, whatever the others said.
    portal_->sendColorScheme(1);
    // No preference: the palette (light) decides; then light stated is no change.
    portal_->sendColorScheme(0);
    portal_->sendColorScheme(2);
    // The last send is another 1; afterwards the portal's last stated scheme is preferDark, as
    // checked below.
    waitForAllAfter(2, [&] { portal_->sendColorScheme(1); });
    EXPECT_EQ(posted_, (std::vector<Match>{Match::dark, Match::light}));
    EXPECT_EQ(appearance_->portalColorScheme(), Scheme::preferDark);
}

TEST_F(QtDesktopAppearanceTest, APortalThatStartsLaterIsReadThen) {
    setPalette(false);
    // With no portal on the bus yet, the light palette decides.
    makeAppearance();
    EXPECT_EQ(appearance_->bestMatch(), Match::light);

    auto portal = std::make_unique<FakeDesktopPortal>(bus_.address(), 1);
    ASSERT_TRUE(portal->isRunning());
    // The appearance must notice the name appear and read it, which turns it dark.
    EXPECT_TRUE(QtTestDesktop::pumpUntil([&] { return !posted_.empty(); }));
    EXPECT_EQ(posted_, std::vector<Match>{Match::dark});
    // Moved into `portal_` so that TearDown ends it in its usual order.
    portal_ = std::move(portal);
}

TEST_F(QtDesktopAppearanceTest, WithoutAPortalItFollowsThePalette) {
    setPalette(false);
    makeAppearance();
    // The first dark palette posts a change and the second is no change; going back to light posts
    // the second change.
    setPalette(true);
    setPalette(true);
    setPalette(false);
    EXPECT_EQ(posted_, (std::vector<Match>{Match::dark, Match::light}));
}

// Choosing the dark look for the program must not make a light desktop look dark: "system" would
// then stay dark after the user goes back to it.
TEST_F(QtDesktopAppearanceTest, TheProgramsOwnPaletteIsNotTakenForTheDesktops) {
    setPalette(false);
    makeAppearance();
    QPalette dark = QGuiApplication::palette();
    dark.setColor(QPalette::Window, QColor(34, 35, 40));
    // The application palette changes, yet `bestMatch` stays with the desktop's light and nothing
    // is posted.
    appearance_->setApplicationPalette(dark);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor(34, 35, 40));
    EXPECT_EQ(appearance_->bestMatch(), Match::light);
    EXPECT_TRUE(posted_.empty());
}

TEST_F(QtDesktopAppearanceTest, ThePortalsSchemeOutranksThePalette) {
    setPalette(false);
    startPortal(2);
    makeAppearance();
    // A dark palette after the portal stated light changes nothing, because the portal's scheme is
    // taken over the palette.
    setPalette(true);
    EXPECT_EQ(appearance_->bestMatch(), Match::light);
    EXPECT_TRUE(posted_.empty());
}

// The change reaches the theme manager as the core expects it: the system theme follows and
// the application is told to re-apply its theme.
TEST_F(QtDesktopAppearanceTest, TheThemeManagerFollowsThePortal) {
    setPalette(false);
    startPortal(2);
    makeAppearance();
    auto runtime = ManualDispatchRuntime::make();
    auto defaultCenter = std::make_shared<NotificationCenter>("default");
    int themeChanges = 0;
    auto token = defaultCenter->addObserver(NotificationName::appThemeDidChange,
                                            [&](const Notification&) { ++themeChanges; });
    // The no-op deleter lets the manager share the appearance that `appearance_` still owns; the
    // manager, a local, is gone before TearDown frees it.
    std::shared_ptr<DesktopAppearance> appearance(appearance_.get(), [](DesktopAppearance*) {});
    auto manager = ThemeManager::create({std::make_shared<InMemoryPreferencesStore>(),
                                         defaultCenter, distributed_, runtime, appearance});
    // The portal's 2 makes the system theme light from the start.
    EXPECT_EQ(manager->currentSystemTheme().get(), AppTheme::light);

    portal_->sendColorScheme(1);
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return !posted_.empty(); }));
    // Work queued on the manual runtime is run before the manager's theme is checked.
    runtime->runUntilIdle();
    EXPECT_EQ(manager->currentSystemTheme().get(), AppTheme::dark);
    EXPECT_EQ(manager->effectiveTheme(), AppTheme::dark);
    // One change from the portal gives exactly one appThemeDidChange on the default centre.
    EXPECT_EQ(themeChanges, 1);
}

}  // namespace
}  // namespace tovalo::qt
