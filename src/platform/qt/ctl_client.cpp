/*
 * Implements the `tovalo ctl` command line. It parses the arguments, makes one blocking D-Bus
 * method call to a running instance on the session bus, checks the reply's signature and prints
 * the outcome. runCtl dispatches to one run function per command, and each of these goes through
 * callInstance. callInstance turns a missing service, an error raised by the instance, or any
 * other D-Bus failure into a message on err and an exit code. Text received from the instance
 * passes through printable before reaching the terminal, and quit also waits on a local event loop
 * until the service name leaves the bus.
 */
#include "platform/qt/ctl_client.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "app/control_command_line.h"
#include "base/terminal_text.h"
#include "base/utf8.h"
#include "platform/qt/qt_control_service.h"

namespace tovalo::qt {
namespace {

// Printed for help and after every usage error; the select exit codes listed here must match the
// CtlExitCode values that runSelect returns.
constexpr std::string_view kUsage =
    "usage: tovalo ctl <command>\n"
    "commands:\n"
    "  list         list the windows that can be pinned (* marks pinned ones)\n"
    "  pin ID       pin the window with this ID\n"
    "  unpin ID     unpin the window with this ID\n"
    "  unpin-all    unpin every pinned window\n"
    "  toggle-all   unpin every pinned window and remember them; with none pinned, restore\n"
    "               the windows of the last toggle-all (as the tray and the shortcut do)\n"
    "  status       show the version, the pinned windows and each overlay's opacity and\n"
    "               activation mode\n"
    "  select       open the window picker; exits 0 when a window was pinned, 4 unpinned,\n"
    "               5 cancelled, 6 refused (a selection is already running)\n"
    "  show         show the main window (brought forward when it is open)\n"
    "  quit         quit tovalo (every pinned window is closed) and wait until it has ended\n"
    "IDs are the numbers `tovalo ctl list` shows; 0x-prefixed hexadecimal works too.\n";

constexpr std::string_view kHowToStart =
    "Start it first by running `tovalo` in your X session, then try again.\n";

// How long `quit` waits for the instance to finish; the program cuts its own quit short sooner.
constexpr std::chrono::seconds kQuitWait{10};

// Both this and noSessionBus return the same exit code, so a script cannot tell a missing bus from
// a missing instance by the code alone.
int notRunning(std::ostream& err, std::string_view why) {
    err << "tovalo is not running (" << why << ").\n" << kHowToStart;
    return CtlExitCode::notRunning;
}

// Without a session bus nothing can be reached; one line says so.
int noSessionBus(std::ostream& err, const QDBusConnection& bus) {
    const std::string reason = bus.lastError().message().toStdString();
    err << "tovalo ctl: no session D-Bus here, so no running tovalo can be reached"
        << (reason.empty() ? "" : " (" + terminalSafeText(reason) + ")") << "\n";
    return CtlExitCode::notRunning;
}

// `problem` may quote the command line, which a script may have built from anything.
int usageError(std::ostream& err, const std::string& problem) {
    err << "tovalo ctl: " << terminalSafeText(problem) << "\n" << kUsage;
    return CtlExitCode::usage;
}

// What the instance sent, as it may be printed: titles and names are chosen by other programs.
std::string printable(const QString& text) {
    return terminalSafeText(text.toStdString());
}

// Code points, for column alignment of UTF-8 names.
std::size_t displayLength(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8SequenceAt(text, i).length) {
        ++length;
    }
    return length;
}

// Never truncates: with width 5, "APP" becomes "APP  ", and text of length 7 is returned
// unchanged.
std::string padded(std::string text, std::size_t width) {
    const std::size_t length = displayLength(text);
    if (length < width) {
        text.append(width - length, ' ');
    }
    return text;
}

struct Call {
    QDBusMessage reply;
    int failureCode = CtlExitCode::ok;
};

// Sends one method call; on failure prints why and sets the exit code.
// `timeoutMs` -1 is D-Bus's default (25 s).
Call callInstance(const QDBusConnection& bus, const char* method, const QList<QVariant>& arguments,
                  std::ostream& err, int timeoutMs = -1) {
    if (!bus.isConnected()) {
        return {{}, noSessionBus(err, bus)};
    }
    // Every call goes to the same service, object path and interface; only the method name and
    // arguments vary.
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(ControlBus::serviceName), QString::fromLatin1(ControlBus::objectPath),
        QString::fromLatin1(ControlBus::interfaceName), QString::fromLatin1(method));
    message.setArguments(arguments);
    // With the package's activation file the bus would start tovalo for any call: `ctl status`
    // or `ctl quit` must not launch it (nor wait for a launch without a display).
    message.setAutoStartService(false);
    QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    // Only a proper reply counts as success; the error and invalid message types all fall through
    // to the error handling below.
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return {reply, CtlExitCode::ok};
    }
    const QString name = reply.errorName();
    // Both names mean that no process owns the service, which is reported as not running rather
    // than as a failure.
    if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return {reply, notRunning(err, "nothing serves com.tovalohq.Tovalo on the session bus")};
    }
    // Errors under the instance's own prefix carry a message written for the user, so only that
    // message is printed. Anything else also shows the method and the D-Bus error name.
    if (name.startsWith(QString::fromLatin1(ControlBus::errorPrefix))) {
        err << "tovalo ctl: " << printable(reply.errorMessage()) << "\n";
    } else {
        err << "tovalo ctl: tovalo did not answer " << method << ": "
            << printable(reply.errorMessage()) << " (" << printable(name) << ")\n";
    }
    return {reply, CtlExitCode::failed};
}

int unexpectedAnswer(std::ostream& err, const QDBusMessage& reply) {
    err << "tovalo ctl: unexpected answer from tovalo (signature \"" << printable(reply.signature())
        << "\")\n";
    return CtlExitCode::failed;
}

int runList(const QDBusConnection& bus, std::ostream& out, std::ostream& err) {
    const Call call = callInstance(bus, "List", {}, err);
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    // The signature is checked before qdbus_cast, so a reply of another shape is reported instead
    // of being decoded as rows.
    if (call.reply.signature() != QStringLiteral("a(ussb)")) {
        return unexpectedAnswer(err, call.reply);
    }
    struct Row {
        std::string id;
        bool isPinned = false;
        std::string app;
        std::string title;
    };
    std::vector<Row> rows;
    // Starting widths equal the lengths of the "ID" and "APP" headings, so the columns are never
    // narrower than their headings.
    std::size_t idWidth = 2;
    std::size_t appWidth = 3;
    // One line per window, whatever its title holds.
    for (const auto& row : qdbus_cast<QList<QtControlWindowRow>>(call.reply.arguments().at(0))) {
        rows.push_back({std::to_string(row.windowID), row.isPinned, printable(row.appName),
                        printable(row.title)});
        idWidth = std::max(idWidth, rows.back().id.size());
        appWidth = std::max(appWidth, displayLength(rows.back().app));
    }
    // The title column is last and unpadded, so a long title cannot push any other column out of
    // line.
    out << padded("ID", idWidth) << "  PIN  " << padded("APP", appWidth) << "  TITLE\n";
    for (const auto& row : rows) {
        out << padded(row.id, idWidth) << "  " << (row.isPinned ? "*" : "-") << "    "
            << padded(row.app, appWidth) << "  " << row.title << "\n";
    }
    return CtlExitCode::ok;
}

int runPin(const QDBusConnection& bus, std::uint32_t id, std::ostream& out, std::ostream& err) {
    const Call call = callInstance(bus, "Pin", {QVariant::fromValue(uint{id})}, err);
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    if (call.reply.signature() != QStringLiteral("b")) {
        return unexpectedAnswer(err, call.reply);
    }
    // false means the window was already pinned, which still counts as success.
    if (call.reply.arguments().at(0).toBool()) {
        out << "pinned window " << id << "\n";
    } else {
        out << "window " << id << " was already pinned\n";
    }
    return CtlExitCode::ok;
}

int runUnpin(const QDBusConnection& bus, std::uint32_t id, std::ostream& out, std::ostream& err) {
    const Call call = callInstance(bus, "Unpin", {QVariant::fromValue(uint{id})}, err);
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    // No reply signature is checked here; any proper reply counts as done.
    out << "unpinned window " << id << "\n";
    return CtlExitCode::ok;
}

int runUnpinAll(const QDBusConnection& bus, std::ostream& out, std::ostream& err) {
    const Call call = callInstance(bus, "UnpinAll", {}, err);
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    if (call.reply.signature() != QStringLiteral("u")) {
        return unexpectedAnswer(err, call.reply);
    }
    const uint count = call.reply.arguments().at(0).toUInt();
    out << "unpinned " << count << (count == 1 ? " window" : " windows") << "\n";
    return CtlExitCode::ok;
}

int runToggleAll(const QDBusConnection& bus, std::ostream& out, std::ostream& err) {
    const Call call = callInstance(bus, "ToggleAll", {}, err);
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    if (call.reply.signature() != QStringLiteral("uu")) {
        return unexpectedAnswer(err, call.reply);
    }
    const uint unpinned = call.reply.arguments().at(0).toUInt();
    const uint restored = call.reply.arguments().at(1).toUInt();
    // Singular only for exactly 1; 0 reads "windows".
    const auto windows = [](uint count) { return count == 1 ? " window" : " windows"; };
    // Unpinning takes precedence in the message. When both counts are zero, nothing was done.
    if (unpinned > 0) {
        out << "unpinned " << unpinned << windows(unpinned) << " (toggle-all restores them)\n";
    } else if (restored > 0) {
        out << "restored " << restored << windows(restored) << "\n";
    } else {
        out << "nothing pinned and nothing to restore\n";
    }
    return CtlExitCode::ok;
}

int runStatus(const QDBusConnection& bus, std::ostream& out, std::ostream& err) {
    const Call call = callInstance(bus, "Status", {}, err);
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    if (call.reply.signature() != QStringLiteral("sauauadas")) {
        return unexpectedAnswer(err, call.reply);
    }
    const auto arguments = call.reply.arguments();
    const auto pinned = qdbus_cast<QList<uint>>(arguments.at(1));
    const auto overlayIDs = qdbus_cast<QList<uint>>(arguments.at(2));
    const auto opacities = qdbus_cast<QList<double>>(arguments.at(3));
    const auto modes = qdbus_cast<QStringList>(arguments.at(4));
    // The three per-overlay lists are read in parallel by index, so differing lengths are treated
    // as a malformed answer rather than indexed past their ends.
    if (opacities.size() != overlayIDs.size() || modes.size() != overlayIDs.size()) {
        return unexpectedAnswer(err, call.reply);
    }
    out << "version: " << printable(arguments.at(0).toString()) << "\n";
    out << "pinned: " << pinned.size() << "\n";
    out << "pinned ids:";
    for (uint id : pinned) {
        out << " " << id;
    }
    out << "\n";
    for (qsizetype i = 0; i < overlayIDs.size(); ++i) {
        // Opacity is shown as a rounded percentage: 0.456 prints 46%, values outside 0 to 1 are
        // clamped (1.7 prints 100%), and NaN or infinity prints 0%.
        const double opacity =
            std::isfinite(opacities[i]) ? std::clamp(opacities[i], 0.0, 1.0) : 0.0;
        out << "overlay " << overlayIDs[i] << ": opacity " << std::lround(opacity * 100)
            << "%, activation " << printable(modes[i]) << "\n";
    }
    return CtlExitCode::ok;
}

// Opens the picker and waits, as long as the person picking takes, for how it ended.
int runSelect(const QDBusConnection& bus, std::ostream& out, std::ostream& err) {
    // The largest timeout keeps the call open as long as the picker stays on screen, instead of
    // giving up after the default wait.
    const Call call = callInstance(bus, "Select", {}, err, std::numeric_limits<int>::max());
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    if (call.reply.signature() != QStringLiteral("sus")) {
        return unexpectedAnswer(err, call.reply);
    }
    const auto arguments = call.reply.arguments();
    const QString outcome = arguments.at(0).toString();
    const uint windowID = arguments.at(1).toUInt();
    const std::string detail = printable(arguments.at(2).toString());
    if (outcome == QStringLiteral("pinned")) {
        out << "pinned " << windowID << "\n";
        return CtlExitCode::selectPinned;
    }
    if (outcome == QStringLiteral("unpinned")) {
        out << "unpinned " << windowID << "\n";
        return CtlExitCode::selectUnpinned;
    }
    if (outcome == QStringLiteral("cancelled")) {
        out << "cancelled (" << detail << ")\n";
        return CtlExitCode::selectCancelled;
    }
    if (outcome == QStringLiteral("refused")) {
        err << "tovalo ctl: no selection started: " << detail << "\n";
        return CtlExitCode::selectRefused;
    }
    // An outcome string other than the four known ones is treated as a malformed answer.
    return unexpectedAnswer(err, call.reply);
}

int runShow(const QDBusConnection& bus, std::ostream& out, std::ostream& err) {
    const Call call = callInstance(bus, "Show", {}, err);
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    out << "main window shown\n";
    return CtlExitCode::ok;
}

// Asks the instance to quit and waits until it has left the bus, which it does last, once its
// pinned windows are closed and its telemetry is on disk.
int runQuit(const QDBusConnection& bus, std::ostream& out, std::ostream& err) {
    const QString service = QString::fromLatin1(ControlBus::serviceName);
    // Watching before asking, so the name's release cannot slip by unseen.
    QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    const Call call = callInstance(bus, "Quit", {}, err);
    if (call.failureCode != CtlExitCode::ok) {
        return call.failureCode;
    }
    // With no bus interface this reports false, which is read as the instance having gone.
    const auto stillServed = [&] {
        auto* interface = bus.interface();
        return interface && interface->isServiceRegistered(service).value();
    };
    // The loop runs only if the name is still held; it ends on unregistration or when the timer
    // fires after kQuitWait.
    if (stillServed()) {
        QTimer::singleShot(kQuitWait, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Checked again after the loop, because the timer and the unregistration both end it.
    if (stillServed()) {
        err << "tovalo ctl: tovalo was asked to quit but is still running after "
            << kQuitWait.count() << " s\n";
        return CtlExitCode::failed;
    }
    out << "tovalo has quit\n";
    return CtlExitCode::ok;
}

}  // namespace

int runCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // QtDBus wants an application object; `tovalo ctl` runs without the GUI.
    std::optional<QCoreApplication> application;
    int argc = 1;
    // QCoreApplication keeps references to argc and argv, so both are declared before
    // `application` and outlive it. The application is destroyed when this function returns.
    char name[] = "tovalo";
    char* argv[] = {name, nullptr};
    // An existing application object is reused; a second one would not be created.
    if (!QCoreApplication::instance()) {
        application.emplace(argc, argv);
    }
    return runCtl(args, out, err, QDBusConnection::sessionBus());
}

int runCtl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const QDBusConnection& bus) {
    const ControlCommandLine line = parseControlCommandLine(args);
    if (!line.problem.empty()) {
        return usageError(err, line.problem);
    }
    const std::string& command = line.command;
    // help needs no bus and no registered types, so it is handled before registration.
    if (command == "help") {
        out << kUsage;
        return CtlExitCode::ok;
    }
    // Registers the D-Bus types that runList's qdbus_cast decodes, before any command that calls
    // the instance.
    registerControlBusTypes();
    if (command == "pin") {
        return runPin(bus, line.windowID, out, err);
    }
    if (command == "unpin") {
        return runUnpin(bus, line.windowID, out, err);
    }
    if (command == "list") {
        return runList(bus, out, err);
    }
    if (command == "unpin-all") {
        return runUnpinAll(bus, out, err);
    }
    if (command == "toggle-all") {
        return runToggleAll(bus, out, err);
    }
    if (command == "quit") {
        return runQuit(bus, out, err);
    }
    if (command == "select") {
        return runSelect(bus, out, err);
    }
    if (command == "show") {
        return runShow(bus, out, err);
    }
    // Every command not matched above runs status.
    return runStatus(bus, out, err);
}

}  // namespace tovalo::qt
