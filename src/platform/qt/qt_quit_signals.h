#pragma once

// The signals that ask a process to end, turned into the program's orderly quit: SIGTERM (`kill`,
// `systemctl --user stop`, logind at logout), SIGINT (Ctrl-C) and SIGHUP (the terminal or the
// session went away) no longer kill the process on the spot but call the handler on the Qt
// thread, which runs the same quit as the tray's Quit. The signal handler only writes the signal
// number to a pipe, which a socket notifier reads on the Qt thread; a signal the process was
// started with ignored (nohup, background jobs) stays ignored. Every signal reaches the handler,
// so a second one while quitting is just another call to an idempotent quit.
//
// armQuitDeadline() bounds the quit itself: a step that hangs must not keep the process alive.
//
// One instance per process, made and destroyed on the Qt thread (a QCoreApplication must exist);
// destroying it puts the previous signal actions back.

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tovalo::qt {

class QtQuitSignals final : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<void(int signal)>;

    // Null with the reason in `error` when the pipe cannot be made or another instance exists.
    static std::unique_ptr<QtQuitSignals> install(Handler handler, std::string* error = nullptr);
    ~QtQuitSignals() override;
    QtQuitSignals(const QtQuitSignals&) = delete;
    QtQuitSignals& operator=(const QtQuitSignals&) = delete;

    // From now on the process has `limit` to end. If it is still there then, it writes one line
    // to stderr and ends at once with `exitCode`. Arming again moves the deadline.
    static void armQuitDeadline(std::chrono::seconds limit, int exitCode = 1);

  private:
    explicit QtQuitSignals(Handler handler);
    void drain();

    Handler handler_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tovalo::qt
