/*
 * Serves the control interface over D-Bus. registerOnBus exports this object and then claims the
 * name. Each window-command slot marks its reply as delayed, passes a callback to ControlCommands
 * and returns a placeholder that Qt does not send. The callback keeps the connection and the call
 * message, so it can send a reply or an error reply whenever the command completes. withdraw drops
 * the commands, the delegate and both callbacks, and from then on every command slot answers with
 * the Quitting error. The destructor withdraws and then releases the name.
 */
#include "platform/qt/qt_control_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QStringList>
#include <QVariant>
#include <mutex>
#include <utility>
#include <vector>

#include "base/debug_log.h"

namespace tovalo::qt {
namespace {

const char* const kLogTag = "Control";

// Maps a code to its wire error name, the prefix followed by a suffix; notPinned, for example,
// gives the prefix plus "NotPinned". The suffix starts as UnknownWindow, so a value outside the
// switch still yields a name.
QString errorName(ControlErrorCode code) {
    const char* suffix = "UnknownWindow";
    switch (code) {
        case ControlErrorCode::unknownWindow:
            suffix = "UnknownWindow";
            break;
        case ControlErrorCode::notCapturable:
            suffix = "NotCapturable";
            break;
        case ControlErrorCode::notPinned:
            suffix = "NotPinned";
            break;
        case ControlErrorCode::contentUnavailable:
            suffix = "ContentUnavailable";
            break;
        case ControlErrorCode::notPermitted:
            suffix = "NotPermitted";
            break;
        case ControlErrorCode::unavailable:
            suffix = "Unavailable";
            break;
    }
    return QString::fromLatin1(ControlBus::errorPrefix) + QString::fromLatin1(suffix);
}

// Builds an error reply to `call` from the error's code name and message, ready to be sent later
// through the connection kept with it.
QDBusMessage errorReply(const QDBusMessage& call, const ControlError& error) {
    return call.createErrorReply(errorName(error.code), QString::fromStdString(error.message));
}

// Copies window IDs into the uint list that D-Bus marshals as an array of u; reserving first
// avoids regrowth.
QList<uint> toWire(const std::vector<WindowID>& ids) {
    QList<uint> wire;
    wire.reserve(static_cast<qsizetype>(ids.size()));
    for (WindowID id : ids) {
        wire.append(id);
    }
    return wire;
}

}  // namespace

// Writes a row as the struct (u s s b). The field order must match operator>> below, or rows read
// back with their fields shifted.
QDBusArgument& operator<<(QDBusArgument& argument, const QtControlWindowRow& row) {
    argument.beginStructure();
    argument << row.windowID << row.appName << row.title << row.isPinned;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, QtControlWindowRow& row) {
    argument.beginStructure();
    argument >> row.windowID >> row.appName >> row.title >> row.isPinned;
    argument.endStructure();
    return argument;
}

// std::call_once runs the registration a single time, even when several threads reach it together.
void registerControlBusTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<QtControlWindowRow>();
        qDBusRegisterMetaType<QList<QtControlWindowRow>>();
    });
}

QtControlService::QtControlService(std::shared_ptr<ControlCommands> commands,
                                   std::shared_ptr<AppDelegate> delegate,
                                   VisibleWindowsProbe hasVisibleWindows, QuitRequest quit,
                                   QDBusConnection bus, QObject* parent)
    : QObject(parent),
      commands_(std::move(commands)),
      delegate_(std::move(delegate)),
      hasVisibleWindows_(std::move(hasVisibleWindows)),
      quit_(std::move(quit)),
      bus_(std::move(bus)) {
    // Registers the wire types before any call can marshal a row; nothing is exported until
    // registerOnBus.
    registerControlBusTypes();
}

// Withdraws first, so no later call reaches commands that are being torn down. It then gives the
// name up only if registerOnBus claimed it, so a launch that found the name taken leaves the
// owner's name alone.
QtControlService::~QtControlService() {
    withdraw();
    if (isRegistered_) {
        if (auto* interface = bus_.interface()) {
            interface->unregisterService(QString::fromLatin1(ControlBus::serviceName));
        }
    }
}

void QtControlService::withdraw() {
    // std::exchange makes a second call, such as the destructor after an explicit withdraw, skip
    // the unregister.
    if (std::exchange(isObjectExported_, false)) {
        bus_.unregisterObject(QString::fromLatin1(ControlBus::objectPath));
    }
    // An empty commands_ is what refuseWhileQuitting tests. Show is then refused, and Reopen does
    // nothing because the probe and delegate are empty.
    commands_.reset();
    delegate_.reset();
    hasVisibleWindows_ = nullptr;
    quit_ = nullptr;
}

QtControlService::Registration QtControlService::registerOnBus() {
    // A repeat call after success returns registered without touching the bus. Each failure after
    // the export undoes the export before returning.
    if (isRegistered_) {
        return Registration::registered;
    }
    if (!bus_.isConnected()) {
        TOVALO_DEBUG_LOG(kLogTag, "no session bus: " + bus_.lastError().message().toStdString());
        return Registration::unavailable;
    }
    const QString path = QString::fromLatin1(ControlBus::objectPath);
    // The object first, so a call arriving right after the name is claimed finds it.
    if (!bus_.registerObject(path, this, QDBusConnection::ExportAllSlots)) {
        TOVALO_DEBUG_LOG(kLogTag, "the control object path is taken on this connection");
        return Registration::unavailable;
    }
    auto* interface = bus_.interface();
    if (!interface) {
        bus_.unregisterObject(path);
        return Registration::unavailable;
    }
    // DontQueueService makes a taken name answer at once instead of queueing. DontAllowReplacement
    // keeps a later launch from taking the name away from this one.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        interface->registerService(QString::fromLatin1(ControlBus::serviceName),
                                   QDBusConnectionInterface::DontQueueService,
                                   QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the bus call itself failed, not that the name is owned, so it is
    // treated as unavailable and the program runs on.
    if (!reply.isValid()) {
        bus_.unregisterObject(path);
        TOVALO_DEBUG_LOG(
            kLogTag, "claiming the control name failed: " + reply.error().message().toStdString());
        return Registration::unavailable;
    }
    // Any reply value other than ServiceRegistered counts as the name being held by another
    // instance.
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus_.unregisterObject(path);
        return Registration::nameTaken;
    }
    isRegistered_ = true;
    isObjectExported_ = true;
    return Registration::registered;
}

bool QtControlService::requestReopen(const QDBusConnection& bus, std::string* error) {
    // Any reply that is not a method return, including an error from the owner or from the bus,
    // yields false, with the error's message in `error`.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(ControlBus::serviceName), QString::fromLatin1(ControlBus::objectPath),
        QString::fromLatin1(ControlBus::interfaceName), QStringLiteral("Reopen"));
    const QDBusMessage reply = bus.call(call, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error) {
            *error = reply.errorMessage().toStdString();
        }
        return false;
    }
    return true;
}

// An empty commands_ means withdraw ran. sendErrorReply answers the call in progress through
// QDBusContext, and the slot's own return value is then not sent.
bool QtControlService::refuseWhileQuitting() {
    if (commands_) {
        return false;
    }
    sendErrorReply(QString::fromLatin1(ControlBus::errorPrefix) + QStringLiteral("Quitting"),
                   QStringLiteral("tovalo is quitting"));
    return true;
}

// Must run inside the slot, while QDBusContext still holds the current call. It stops Qt from
// sending the slot's return value and copies the connection and message that the completion
// callback needs to reply.
QtControlService::PendingReply QtControlService::deferReply() {
    setDelayedReply(true);
    return PendingReply{connection(), message()};
}

// The callback converts each row to its wire form and sends the list in one reply, or sends the
// command's error. The empty list returned here never goes out.
QList<QtControlWindowRow> QtControlService::List() {
    if (refuseWhileQuitting()) {
        return {};
    }
    commands_->list([pending = deferReply()](ControlResult<std::vector<ControlWindowRow>> result) {
        if (!result.ok()) {
            pending.bus.send(errorReply(pending.call, result.error()));
            return;
        }
        QList<QtControlWindowRow> rows;
        for (const auto& row : result.value()) {
            rows.append(QtControlWindowRow{row.windowID, QString::fromStdString(row.appName),
                                           QString::fromStdString(row.title), row.isPinned});
        }
        pending.bus.send(pending.call.createReply(QVariant::fromValue(rows)));
    });
    return {};
}

bool QtControlService::Pin(uint windowID) {
    if (refuseWhileQuitting()) {
        return {};
    }
    commands_->pin(windowID,
                   [pending = deferReply()](ControlResult<ControlCommands::PinOutcome> result) {
                       if (!result.ok()) {
                           pending.bus.send(errorReply(pending.call, result.error()));
                           return;
                       }
                       // Only a PinOutcome of pinned answers true; any other successful outcome
                       // answers false. The false returned by the slot is never sent.
                       const bool pinnedNow = result.value() == ControlCommands::PinOutcome::pinned;
                       pending.bus.send(pending.call.createReply(QVariant(pinnedNow)));
                   });
    return false;
}

void QtControlService::Unpin(uint windowID) {
    if (refuseWhileQuitting()) {
        return;
    }
    // Success answers with an empty reply, matching the void signature.
    commands_->unpin(windowID, [pending = deferReply()](ControlResult<std::monostate> result) {
        if (!result.ok()) {
            pending.bus.send(errorReply(pending.call, result.error()));
            return;
        }
        pending.bus.send(pending.call.createReply());
    });
}

uint QtControlService::UnpinAll() {
    if (refuseWhileQuitting()) {
        return {};
    }
    // This callback has no error path: it receives the unpinned windows and answers with their
    // count.
    commands_->unpinAll([pending = deferReply()](std::vector<WindowID> unpinned) {
        pending.bus.send(pending.call.createReply(QVariant(static_cast<uint>(unpinned.size()))));
    });
    return 0;
}

uint QtControlService::ToggleAll(uint& restored) {
    restored = 0;
    if (refuseWhileQuitting()) {
        return {};
    }
    // The reply carries two values in slot order, the unpinned count and then the restored count,
    // which fill the return value and `restored`.
    commands_->toggleAll(
        [pending = deferReply()](ControlResult<ControlCommands::ToggleAllOutcome> result) {
            if (!result.ok()) {
                pending.bus.send(errorReply(pending.call, result.error()));
                return;
            }
            const auto& outcome = result.value();
            pending.bus.send(pending.call.createReply(
                QList<QVariant>{QVariant(static_cast<uint>(outcome.unpinned.size())),
                                QVariant(static_cast<uint>(outcome.restored.size()))}));
        });
    return 0;
}

QString QtControlService::Select(uint& windowID, QString& detail) {
    windowID = 0;
    detail.clear();
    if (refuseWhileQuitting()) {
        return {};
    }
    commands_->select([pending = deferReply()](ControlCommands::SelectOutcome outcome) {
        using Kind = ControlCommands::SelectOutcome::Kind;
        // Refused is the starting word, so the refused case, or any kind outside the switch,
        // answers "refused".
        const char* word = "refused";
        switch (outcome.kind) {
            case Kind::pinned:
                word = "pinned";
                break;
            case Kind::unpinned:
                word = "unpinned";
                break;
            case Kind::cancelled:
                word = "cancelled";
                break;
            case Kind::refused:
                break;
        }
        // The reply list (s, u, s) follows the slot's return value and then its out arguments:
        // word, window, detail.
        pending.bus.send(pending.call.createReply(
            QList<QVariant>{QString::fromLatin1(word), static_cast<uint>(outcome.windowID),
                            QString::fromStdString(outcome.detail)}));
    });
    return {};
}

QString QtControlService::Status(QList<uint>& pinnedWindowIDs, QList<uint>& overlayWindowIDs,
                                 QList<double>& overlayOpacities, QStringList& overlayModes) {
    pinnedWindowIDs.clear();
    overlayWindowIDs.clear();
    overlayOpacities.clear();
    overlayModes.clear();
    if (refuseWhileQuitting()) {
        return {};
    }
    // The reply holds five values in declared order: the version, the pinned IDs, then three
    // overlay lists filled in step. Index i of ids, opacities and modes therefore describes the
    // same overlay.
    commands_->status([pending = deferReply()](ControlStatus status) {
        QList<uint> ids;
        QList<double> opacities;
        QStringList modes;
        for (const auto& overlay : status.overlays) {
            ids.append(overlay.windowID);
            opacities.append(overlay.opacity);
            const auto mode = rawValue(overlay.activationMode);
            // The mode text is copied by data() and size(), so exactly that many characters are
            // read.
            modes.append(QString::fromLatin1(mode.data(), static_cast<qsizetype>(mode.size())));
        }
        pending.bus.send(pending.call.createReply(QList<QVariant>{
            QString::fromStdString(status.version),
            QVariant::fromValue(toWire(status.pinnedWindowIDs)), QVariant::fromValue(ids),
            QVariant::fromValue(opacities), QVariant::fromValue(modes)}));
    });
    return {};
}

// Answered at once, unlike the window commands, and refused after withdraw like them.
void QtControlService::Show() {
    if (refuseWhileQuitting()) {
        return;
    }
    if (delegate_) {
        delegate_->showMainWindow();
    }
}

// Not checked against quitting: after withdraw, the empty probe counts as nothing visible and the
// empty delegate makes the call a no-op. A second launch's blocking requestReopen still gets its
// reply.
void QtControlService::Reopen() {
    const bool visible = hasVisibleWindows_ && hasVisibleWindows_();
    if (delegate_) {
        delegate_->applicationShouldHandleReopen(visible);
    }
}

void QtControlService::Quit() {
    TOVALO_DEBUG_LOG(kLogTag, "quit requested over the bus");
    // The reply goes out when this returns; the quit comes after it, from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Copies quit_ before calling it, so the copy stays alive while it runs. After
            // withdraw, the queued call finds quit_ empty and does nothing.
            if (auto quit = quit_) {
                quit();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace tovalo::qt
