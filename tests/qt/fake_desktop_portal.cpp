/*
 * Fakes the portal's Settings interface: a handler on FakeBusService's thread answers Read and
 * ReadOne from a State it shares with the test's thread, which sets the answer, counts reads and
 * sends SettingChanged. Each access to State, on either thread, takes its mutex. The handler
 * checks in a fixed order: unknown method first, then a set error, then the wrong setting, and
 * only then the value.
 */
#include "fake_desktop_portal.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <mutex>

namespace tovalo::qt::testing {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

}  // namespace

// Written by the test's thread, read by the thread that answers calls.
struct FakeDesktopPortal::State {
    // `hasReadOne` is fixed for the object's life; the scheme starts as a uint, so the first read
    // already gets a well-formed answer.
    State(uint colorScheme, bool readOne)
        : hasReadOne(readOne), value(QVariant::fromValue(colorScheme)) {}

    mutable std::mutex mutex;
    const bool hasReadOne;
    QVariant value;
    bool asVariant = true;
    // Empty means no error is set; any other text is sent as the D-Bus error name.
    QString error;
    int reads = 0;
};

class FakeDesktopPortal::Handler final : public QDBusVirtualObject {
  public:
    explicit Handler(std::shared_ptr<State> state) : state_(std::move(state)) {}

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage || message.path() != kPath ||
            message.interface() != kSettings) {
            // Returning false declines anything that is not a method call on the Settings
            // interface at the portal's path.
            return false;
        }
        std::lock_guard lock(state_->mutex);
        const bool readOne = message.member() == QLatin1String("ReadOne");
        const bool read = message.member() == QLatin1String("Read");
        // Read is always answered; ReadOne only when playing a newer portal, so with `hasReadOne`
        // false a ReadOne call gets UnknownMethod.
        if (!(read || (readOne && state_->hasReadOne))) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         QStringLiteral("No such method")));
            return true;
        }
        // Counted before the error and setting checks, so a read answered with an error or
        // NotFound still counts; a ReadOne refused as unknown does not.
        ++state_->reads;
        const auto args = message.arguments();
        if (!state_->error.isEmpty()) {
            connection.send(message.createErrorReply(state_->error, QStringLiteral("failed")));
            return true;
        }
        if (args.size() != 2 ||
            args.at(0).toString() != QLatin1String("org.freedesktop.appearance") ||
            args.at(1).toString() != QLatin1String("color-scheme")) {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found")));
            return true;
        }
        QVariant value = state_->value;
        // With `asVariant`, ReadOne gets the value in one variant and Read in two: a uint 1 goes
        // out as variant(variant(1)) for Read. A bare answer is not wrapped for either method.
        if (state_->asVariant) {
            value = QVariant::fromValue(QDBusVariant(value));
            if (read) {
                value = QVariant::fromValue(QDBusVariant(value));
            }
        }
        connection.send(message.createReply(value));
        return true;
    }

  private:
    const std::shared_ptr<State> state_;
};

// `state_` is declared before `service_`, so it exists when the handler gets its share. The
// connection name is fixed and must be unique within the process, and the default `subtree` false
// means only the exact path is served.
FakeDesktopPortal::FakeDesktopPortal(const QString& address, uint colorScheme, bool hasReadOne)
    : state_(std::make_shared<State>(colorScheme, hasReadOne)),
      service_(address, {QStringLiteral("tovalo-fake-portal"), kService, kPath},
               std::make_unique<Handler>(state_)) {}

// Members are destroyed in reverse order: `service_` first, which joins the thread and frees the
// handler, then `state_`.
FakeDesktopPortal::~FakeDesktopPortal() = default;

void FakeDesktopPortal::answer(const QVariant& value, bool asVariant) {
    std::lock_guard lock(state_->mutex);
    state_->value = value;
    state_->asVariant = asVariant;
    // Setting a value also clears any error from answerError, so a test can switch between the
    // two.
    state_->error.clear();
}

void FakeDesktopPortal::answerError(const QString& name) {
    std::lock_guard lock(state_->mutex);
    // The stored value and `asVariant` are kept but unused while an error is set.
    state_->error = name;
}

int FakeDesktopPortal::reads() const {
    std::lock_guard lock(state_->mutex);
    return state_->reads;
}

void FakeDesktopPortal::sendSettingChanged(const QString& group, const QString& key,
                                           const QVariant& value) {
    // The value always goes inside one variant, whatever `answer` was told.
    service_.send(kPath, kSettings, QStringLiteral("SettingChanged"),
                  {group, key, QVariant::fromValue(QDBusVariant(value))});
}

void FakeDesktopPortal::sendColorScheme(uint scheme) {
    sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                       QVariant::fromValue(scheme));
}

}  // namespace tovalo::qt::testing
