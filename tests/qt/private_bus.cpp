/*
 * Runs a session dbus-daemon in the foreground as a child process, reads back the address it
 * prints, and stops it when the object goes.
 */
#include "private_bus.h"

namespace tovalo::qt::testing {

PrivateBus::~PrivateBus() {
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
}

QString PrivateBus::start() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000)) {
        return QString();
    }
    QByteArray line;
    // Output is gathered until a newline arrives; if none comes within 5 s of the last chunk,
    // whatever came is trimmed and returned, possibly empty.
    while (!line.contains('\n') && daemon_.waitForReadyRead(5000)) {
        line += daemon_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(line).trimmed();
    return address_;
}

}  // namespace tovalo::qt::testing
