#pragma once

// The control interface on the session D-Bus: the name "com.tovalohq.Tovalo" with one object
// whose methods (List, Pin, Unpin, UnpinAll, ToggleAll, Status, Select, Show, Reopen, Quit)
// forward to
// ControlCommands, the application delegate and the program's quit, and the single-instance rule
// built on that name: the first launch owns it, a later launch finds it taken and asks the owner to
// reopen. Replies to the window commands are sent when the commands complete on the main queue, so
// a slow content refresh never blocks the event loop. Built and owned by the program's main on the
// Qt thread; it gives the name up when destroyed, which the program does last, so that whoever
// waits for the name to go (`tovalo ctl quit`, a new launch) finds the old process done.
//
//   QtControlService service(commands, root.appDelegate(), hasVisibleWindows,
//                            [application] { application->terminate(); },
//                            QDBusConnection::sessionBus());
//   if (service.registerOnBus() == QtControlService::Registration::nameTaken) {
//       QtControlService::requestReopen(QDBusConnection::sessionBus());
//       return 0;  // before the delegate's launch steps, so this launch starts nothing
//   }

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "app/control_commands.h"

namespace tovalo::qt {

// The wire names of the control interface, shared by the service and `tovalo ctl`.
namespace ControlBus {
inline constexpr const char* serviceName = "com.tovalohq.Tovalo";
inline constexpr const char* objectPath = "/com/tovalohq/Tovalo";
inline constexpr const char* interfaceName = "com.tovalohq.Tovalo";
// Error names: this prefix followed by UnknownWindow, NotCapturable, NotPinned,
// ContentUnavailable, NotPermitted, Unavailable or Quitting (a call that arrived while the program
// ends).
inline constexpr const char* errorPrefix = "com.tovalohq.Tovalo.Error.";
}  // namespace ControlBus

// One row of List on the wire: (u window id, s app, s title, b pinned).
struct QtControlWindowRow {
    uint windowID = 0;
    QString appName;
    QString title;
    bool isPinned = false;
};

QDBusArgument& operator<<(QDBusArgument& argument, const QtControlWindowRow& row);
const QDBusArgument& operator>>(const QDBusArgument& argument, QtControlWindowRow& row);

// Registers the wire types with Qt's D-Bus type system; idempotent, any thread.
void registerControlBusTypes();

class QtControlService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tovalohq.Tovalo")

  public:
    enum class Registration {
        // This process now serves the control interface.
        registered,
        // Another instance owns the name: this launch should ask it to reopen and exit.
        nameTaken,
        // No usable bus; the program runs on without a control interface.
        unavailable,
    };

    // Tells Reopen whether any of the program's windows is visible.
    using VisibleWindowsProbe = std::function<bool()>;
    // Starts the program's orderly quit; runs on the Qt thread after Quit has been answered.
    using QuitRequest = std::function<void()>;

    // `bus` is the connection to serve on (normally the session bus).
    QtControlService(std::shared_ptr<ControlCommands> commands,
                     std::shared_ptr<AppDelegate> delegate, VisibleWindowsProbe hasVisibleWindows,
                     QuitRequest quit, QDBusConnection bus, QObject* parent = nullptr);
    ~QtControlService() override;
    QtControlService(const QtControlService&) = delete;
    QtControlService& operator=(const QtControlService&) = delete;

    // Exports the object, then claims the name without queueing for it. Blocks for one round
    // trip to the bus. On anything but `registered` nothing stays exported.
    Registration registerOnBus();

    // For a second launch: asks the instance owning the name to reopen. Blocks until it answers;
    // false (with the reason in `error` when given) when it did not.
    static bool requestReopen(const QDBusConnection& bus, std::string* error = nullptr);

    // For the end of the program: takes the object off the bus and lets go of the commands and
    // the delegate, so they can be torn down; the name stays claimed until this is destroyed.
    void withdraw();

  public slots:
    // The replies below are sent later; the declared results describe them for introspection.
    QList<QtControlWindowRow> List();
    // True when pinned now, false when it was pinned already.
    bool Pin(uint windowID);
    void Unpin(uint windowID);
    // How many windows were unpinned.
    uint UnpinAll();
    // Unpins all and remembers them, or restores the last unpin-all: how many were unpinned,
    // and in `restored` how many were restored (one of the two is 0).
    uint ToggleAll(uint& restored);
    // The version; `pinnedWindowIDs` the pinned windows in ascending order; then, index by
    // index, each shown overlay's window, opacity (0 to 1) and activation mode ("hover",
    // "click", "none").
    QString Status(QList<uint>& pinnedWindowIDs, QList<uint>& overlayWindowIDs,
                   QList<double>& overlayOpacities, QStringList& overlayModes);
    // Runs the window picker and answers when it ends: "pinned" or "unpinned" with the window,
    // "cancelled" with the reason ("esc_key"), or "refused" with why no selection started.
    QString Select(uint& windowID, QString& detail);
    // Shows the main window (brought forward when it is open), as the tray's item does.
    void Show();
    // The program was launched again: show the main window when nothing is visible.
    void Reopen();
    // Answers at once, then quits the program as the tray's Quit does.
    void Quit();

  private:
    // Defers the reply of the current call and returns what sending it later needs.
    struct PendingReply {
        QDBusConnection bus;
        QDBusMessage call;
    };
    PendingReply deferReply();
    // After withdraw(): answers the current call with the Quitting error and returns true.
    bool refuseWhileQuitting();

    std::shared_ptr<ControlCommands> commands_;
    std::shared_ptr<AppDelegate> delegate_;
    VisibleWindowsProbe hasVisibleWindows_;
    QuitRequest quit_;
    QDBusConnection bus_;
    bool isRegistered_ = false;
    bool isObjectExported_ = false;
};

}  // namespace tovalo::qt

Q_DECLARE_METATYPE(tovalo::qt::QtControlWindowRow)
