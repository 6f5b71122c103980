/*
 * Decides whether the desktop looks light or dark and posts the appearance change when that answer
 * changes. The portal's colour scheme wins when it is preferDark or preferLight; otherwise the
 * lightness of the desktop palette's window colour decides. Portal reads are asynchronous. Each
 * read is counted in pendingReads_ and records how many SettingChanged signals had been seen when
 * it was sent, so an answer overtaken by a signal is dropped. announced_ holds the last answer
 * posted, and postIfChanged compares against it, so replies, signals and palette events post only
 * real changes.
 */
#include "platform/qt/qt_desktop_appearance.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "base/debug_log.h"
#include "platform/system_notifications.h"

namespace tovalo::qt {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// ReadOne came with the second version of the interface; older portals only have Read, which
// wraps the value in one more variant.
const QString kReadOne = QStringLiteral("ReadOne");
const QString kRead = QStringLiteral("Read");

// A colour scheme inside at most two variants; nullopt for anything else.
std::optional<QtDesktopAppearance::ColorScheme> colorSchemeIn(QVariant value) {
    for (int unwrapped = 0;
         unwrapped < 2 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++unwrapped) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.metaType() != QMetaType::fromType<uint>()) {
        return std::nullopt;
    }
    const uint raw = value.toUInt();
    if (raw > static_cast<uint>(QtDesktopAppearance::ColorScheme::preferLight)) {
        return std::nullopt;
    }
    return static_cast<QtDesktopAppearance::ColorScheme>(raw);
}

}  // namespace

QtDesktopAppearance::QtDesktopAppearance(std::shared_ptr<NotificationCenter> distributedCenter,
                                         QDBusConnection sessionBus)
    : distributedCenter_(std::move(distributedCenter)), bus_(std::move(sessionBus)) {
    // The starting answer is recorded without posting, so only later changes are announced.
    announced_ = bestMatch();
    if (auto* application = QGuiApplication::instance()) {
        application->installEventFilter(this);
    }
    if (!bus_.isConnected()) {
        TOVALO_DEBUG_LOG("Appearance", "no session bus: the palette decides");
        return;
    }
    // The whole message, so a signal of another shape is seen (and ignored) here.
    bus_.connect(kPortalService, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    // A portal that starts after this program is read when it appears.
    auto* portalWatcher = new QDBusServiceWatcher(kPortalService, bus_,
                                                  QDBusServiceWatcher::WatchForRegistration, this);
    connect(portalWatcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { readPortal(kReadOne); });
    readPortal(kReadOne);
}

QtDesktopAppearance::~QtDesktopAppearance() = default;

DesktopAppearance::Match QtDesktopAppearance::bestMatch() const {
    if (scheme_ == ColorScheme::preferDark) {
        return Match::dark;
    }
    if (scheme_ == ColorScheme::preferLight) {
        return Match::light;
    }
    return paletteMatch();
}

DesktopAppearance::Match QtDesktopAppearance::paletteMatch() const {
    if (QGuiApplication::instance() == nullptr) {
        return Match::none;
    }
    const QColor window =
        (desktopPalette_ ? *desktopPalette_ : QGuiApplication::palette()).color(QPalette::Window);
    // Lightness below 128 counts as dark: a window colour of lightness 127 is dark and one of 128
    // is light.
    return window.lightness() < 128 ? Match::dark : Match::light;
}

void QtDesktopAppearance::readPortal(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings, method);
    call << kAppearance << kColorScheme;
    // Never waited for: a portal starting up (or hanging without a backend) delays nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // Matched by the decrement in portalAnswered, so isReadingPortal is true while any read is
    // outstanding.
    ++pendingReads_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method, signalsBefore = signalsSeen_](QDBusPendingCallWatcher* finished) {
                portalAnswered(finished, method, signalsBefore);
            });
}

void QtDesktopAppearance::portalAnswered(QDBusPendingCallWatcher* call, const QString& method,
                                         std::uint64_t signalsBefore) {
    // deleteLater rather than delete, because the watcher is still emitting finished.
    call->deleteLater();
    --pendingReads_;
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Only ReadOne's UnknownMethod triggers a retry with Read. The counter was just lowered
        // and readPortal raises it again, so the pending count covers the retry. Any other failure
        // leaves scheme_ as it was.
        if (method == kReadOne &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            readPortal(kRead);
            return;
        }
        TOVALO_DEBUG_LOG("Appearance", "no colour scheme from the portal",
                         {{"reason", reply.errorMessage().toStdString()}});
        return;
    }
    if (signalsSeen_ != signalsBefore) {
        return;  // the portal has announced a newer value meanwhile
    }
    // A usable reply is a single argument of signature v; a reply holding the uint 1, for example,
    // becomes preferDark.
    const auto scheme = reply.signature() == QLatin1String("v") && reply.arguments().size() == 1
                            ? colorSchemeIn(reply.arguments().front())
                            : std::nullopt;
    if (!scheme) {
        TOVALO_DEBUG_LOG("Appearance", "ignored a malformed colour scheme from the portal",
                         {{"signature", reply.signature().toStdString()}});
        return;
    }
    scheme_ = scheme;
    postIfChanged();
}

void QtDesktopAppearance::settingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // arguments.at is reached only after the signature check has shown there are three arguments.
    if (message.signature() != QLatin1String("ssv") || arguments.at(0).toString() != kAppearance ||
        arguments.at(1).toString() != kColorScheme) {
        return;
    }
    const auto scheme = colorSchemeIn(arguments.at(2));
    if (!scheme) {
        return;
    }
    // Only a valid colour-scheme signal raises the counter, so reads sent before it drop their
    // stale answers.
    ++signalsSeen_;
    scheme_ = scheme;
    postIfChanged();
}

void QtDesktopAppearance::setApplicationPalette(const QPalette& palette) {
    // The desktop's palette is captured only on the first call, before Qt's palette is replaced;
    // later calls keep that first copy.
    if (!desktopPalette_) {
        desktopPalette_ = QGuiApplication::palette();
    }
    QGuiApplication::setPalette(palette);
}

bool QtDesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    // Once desktopPalette_ is set, palette changes are taken as the program's own and ignored. The
    // base result is returned so the event is not filtered out.
    if (event->type() == QEvent::ApplicationPaletteChange && !desktopPalette_ &&
        watched == QGuiApplication::instance()) {
        postIfChanged();
    }
    return QObject::eventFilter(watched, event);
}

void QtDesktopAppearance::postIfChanged() {
    const Match now = bestMatch();
    if (now == announced_) {
        return;
    }
    // announced_ is updated even without a centre, so the next comparison uses the current answer.
    announced_ = now;
    if (distributedCenter_) {
        distributedCenter_->post(SystemNotification::interfaceThemeChanged);
    }
}

}  // namespace tovalo::qt
