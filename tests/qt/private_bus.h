#pragma once

// A message bus of a test's own (dbus-daemon), ended with the object.

#include <QProcess>
#include <QString>

namespace tovalo::qt::testing {

class PrivateBus {
  public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the bus and returns its address; empty when dbus-daemon cannot run here.
    QString start();
    const QString& address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

}  // namespace tovalo::qt::testing
