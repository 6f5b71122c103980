/*
 * Opens a connection of its own to the bus at `address`, puts the handler under the path, hands
 * the handler to a worker thread and only then asks for the service name, so the name shows up
 * only once its object can answer; the destructor undoes these steps in reverse order before the
 * thread is joined.
 */
#include "fake_bus_service.h"

#include <QDBusMessage>

namespace tovalo::qt::testing {

FakeBusService::FakeBusService(const QString& address, Name name,
                               std::unique_ptr<QDBusVirtualObject> handler)
    : name_(std::move(name)),
      connection_(QDBusConnection::connectToBus(address, name_.connection)),
      handler_(std::move(handler)) {
    // Registered before it moves: what Qt attaches to it then moves along with it.
    const bool registered =
        connection_.isConnected() &&
        connection_.registerVirtualObject(
            name_.path, handler_.get(),
            name_.subtree ? QDBusConnection::SubPath : QDBusConnection::SingleNode);
    handler_->moveToThread(&thread_);
    thread_.start();
    // `running_` stays false if either registration fails, and `&&` means the name is never asked
    // for when the object could not be put in place.
    running_ = registered && connection_.registerService(name_.service);
}

FakeBusService::~FakeBusService() {
    if (connection_.isConnected()) {
        connection_.unregisterService(name_.service);
        connection_.unregisterObject(name_.path, QDBusConnection::UnregisterTree);
    }
    // The member is swapped for an empty handle before the named connection is closed, so this
    // object no longer holds a reference to it.
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name_.connection);
    // The thread is stopped and joined before the handler is destroyed, so no call is still being
    // answered by an object that is gone.
    thread_.quit();
    thread_.wait();
    handler_.reset();
}

void FakeBusService::send(const QString& path, const QString& interface, const QString& name,
                          const QVariantList& arguments) {
    // The signal goes out on the same connection that owns the name, so receivers see the name's
    // owner as its sender.
    auto signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    connection_.send(signal);
}

}  // namespace tovalo::qt::testing
