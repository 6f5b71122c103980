#pragma once

// The common part of the fake system services on a test's private bus: a connection of its own
// that owns the service's name and answers the calls under one object path (and, if asked,
// below it) with `handler`, on a thread of its own, since the code under test asks with blocking
// calls from the main thread. Signals are sent from the same connection, so they come from the
// name's owner and arrive in the order sent.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QThread>
#include <QVariantList>
#include <memory>

namespace tovalo::qt::testing {

class FakeBusService {
  public:
    struct Name {
        QString connection;  // unique within the test process
        QString service;
        QString path;
        bool subtree = false;
    };

    FakeBusService(const QString& address, Name name, std::unique_ptr<QDBusVirtualObject> handler);
    ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    // Connected, owning the name, with its objects in place.
    bool isRunning() const { return running_; }

    void send(const QString& path, const QString& interface, const QString& name,
              const QVariantList& arguments = {});

  private:
    const Name name_;
    QDBusConnection connection_;
    std::unique_ptr<QDBusVirtualObject> handler_;
    QThread thread_;
    bool running_ = false;
};

}  // namespace tovalo::qt::testing
