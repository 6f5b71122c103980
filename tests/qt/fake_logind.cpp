/*
 * Fakes logind's Manager and one session. A handler registered over the whole tree below
 * /org/freedesktop/login1 answers GetSessionByPID with `kSessionPath` and Properties.Get for that
 * session's Active, both from a State. The test's thread writes that State through the setters and
 * reads it back through `askedPid` and `activeReads`. Both threads lock State's mutex for every
 * access. Signals go out through FakeBusService, so they come from the connection that owns
 * org.freedesktop.login1.
 */
#include "fake_logind.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <mutex>

namespace tovalo::qt::testing {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

// The session path lies below the manager's path, which is why the service is registered as a
// subtree; the handler still matches this path exactly.
const QString FakeLogind::kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// Written by the test's thread, read by the thread that answers calls.
struct FakeLogind::State {
    mutable std::mutex mutex;
    bool sessionLookupFails = false;
    bool active = true;
    // False answers the Active read with AccessDenied instead of the value.
    bool activeReadable = true;
    // 0 until the first lookup; each lookup overwrites it, whether it fails or not.
    quint32 askedPid = 0;
    // Counts every Active read, including ones refused with AccessDenied.
    int activeReads = 0;
};

// Answers the calls under /org/freedesktop/login1; anything else gets the bus's usual error.
class FakeLogind::Handler final : public QDBusVirtualObject {
  public:
    explicit Handler(std::shared_ptr<State> state) : state_(std::move(state)) {}

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Signals and replies are declined; only method calls are looked at.
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        // The arguments are read outside the lock; each branch locks only while it builds and
        // sends its own answer.
        const auto args = message.arguments();
        // Only the one-argument form matches; a call with any other argument count falls through
        // to the decline at the end.
        if (message.path() == kManagerPath && message.interface() == kManager &&
            message.member() == QLatin1String("GetSessionByPID") && args.size() == 1) {
            std::lock_guard lock(state_->mutex);
            // `toUInt` gives 0 for an argument that is not a number, which `askedPid` cannot tell
            // apart from no lookup at all.
            state_->askedPid = args.at(0).toUInt();
            connection.send(
                state_->sessionLookupFails
                    ? message.createErrorReply(
                          QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                          QStringLiteral("PID does not belong to any known session"))
                    : message.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath))));
            return true;
        }
        // Only Get of exactly org.freedesktop.login1.Session's Active on `kSessionPath` is
        // answered; GetAll, other properties and other paths under the tree fall through.
        if (message.path() == kSessionPath && message.interface() == kProperties &&
            message.member() == QLatin1String("Get") && args.size() == 2 &&
            args.at(0).toString() == kSession && args.at(1).toString() == QLatin1String("Active")) {
            std::lock_guard lock(state_->mutex);
            ++state_->activeReads;
            // Active goes inside a QDBusVariant, because Properties.Get returns a variant.
            connection.send(
                state_->activeReadable
                    ? message.createReply(QVariant::fromValue(QDBusVariant(state_->active)))
                    : message.createErrorReply(QDBusError::AccessDenied,
                                               QStringLiteral("not allowed")));
            return true;
        }
        // Anything else, including other paths below the manager, is declined.
        return false;
    }

  private:
    const std::shared_ptr<State> state_;
};

// `subtree` true lets this one handler see calls to `kSessionPath` below `kManagerPath`.
FakeLogind::FakeLogind(const QString& address)
    : state_(std::make_shared<State>()),
      service_(address,
               {QStringLiteral("tovalo-fake-logind"), kService, kManagerPath, /*subtree=*/true},
               std::make_unique<Handler>(state_)) {}

FakeLogind::~FakeLogind() = default;

// Takes effect from the next lookup; when the lookup succeeds, the returned path is always
// `kSessionPath`.
void FakeLogind::setSessionLookupFails(bool fails) {
    std::lock_guard lock(state_->mutex);
    state_->sessionLookupFails = fails;
}

// Takes effect from the next Active read; no PropertiesChanged is sent, so a test sends one itself
// if it wants one.
void FakeLogind::setActive(bool active) {
    std::lock_guard lock(state_->mutex);
    state_->active = active;
}

void FakeLogind::setActiveReadable(bool readable) {
    std::lock_guard lock(state_->mutex);
    state_->activeReadable = readable;
}

quint32 FakeLogind::askedPid() const {
    std::lock_guard lock(state_->mutex);
    return state_->askedPid;
}

int FakeLogind::activeReads() const {
    std::lock_guard lock(state_->mutex);
    return state_->activeReads;
}

void FakeLogind::sendPrepareForSleep(bool start) {
    // Goes out on the manager path with `start` as its one boolean argument.
    send(kManagerPath, kManager, QStringLiteral("PrepareForSleep"), {start});
}

void FakeLogind::sendLock() {
    // Lock and Unlock go out on the session path with no arguments.
    send(kSessionPath, kSession, QStringLiteral("Lock"));
}

void FakeLogind::sendUnlock() {
    send(kSessionPath, kSession, QStringLiteral("Unlock"));
}

void FakeLogind::sendPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    // Goes out on the session path only, with the arguments in the standard order: interface,
    // changed map, invalidated names.
    send(kSessionPath, kProperties, QStringLiteral("PropertiesChanged"),
         {interface, changed, invalidated});
}

// Every signal passes through here to the one connection, so signals arrive in the order the test
// sent them.
void FakeLogind::send(const QString& path, const QString& interface, const QString& name,
                      const QVariantList& arguments) {
    service_.send(path, interface, name, arguments);
}

}  // namespace tovalo::qt::testing
