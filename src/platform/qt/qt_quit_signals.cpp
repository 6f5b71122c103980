/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls on the Qt thread through a pipe. The signal handler
 * only writes the signal number as one byte into the non-blocking pipe, and a socket notifier on
 * the read end runs drain, which calls the handler once for each byte. install sets up the pipe
 * and the globals before it installs any handler; the destructor puts the previous actions back
 * before it closes the pipe. armQuitDeadline installs a SIGALRM handler that writes a message
 * prepared in advance and calls _exit.
 */
#include "platform/qt/qt_quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tovalo::qt {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// What the handlers touch: set before they are installed, cleared after they are removed.
std::atomic<int> gWriteFd{-1};
int gReadFd = -1;
struct sigaction gPrevious[kSignals.size()];
// Only the actions that were actually replaced are put back by the destructor.
bool gInstalled[kSignals.size()] = {};

// The deadline's exit code and message are prepared outside the handler, so the handler needs only
// write and _exit.
std::atomic<int> gDeadlineExitCode{1};
char gDeadlineMessage[160];
std::atomic<std::size_t> gDeadlineMessageLength{0};

void relaySignal(int signal) {
    // errno is restored afterwards, because write can change it under the code the signal
    // interrupted.
    const int savedErrno = errno;
    const int fd = gWriteFd.load(std::memory_order_acquire);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a request to quit; this one may be dropped.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void endAtDeadline(int /*signal*/) {
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, gDeadlineMessage, gDeadlineMessageLength.load());
    ::_exit(gDeadlineExitCode.load());
}

}  // namespace

std::unique_ptr<QtQuitSignals> QtQuitSignals::install(Handler handler, std::string* error) {
    const auto fail = [error](std::string reason) {
        if (error) {
            *error = std::move(reason);
        }
        return nullptr;
    };
    // The globals allow one pipe per process, so a second install fails while the first instance
    // lives.
    if (gWriteFd.load() >= 0) {
        return fail("the quit signals are handled already");
    }
    int fds[2];
    // Non-blocking, so the handler never blocks on a full pipe and drain stops at an empty one;
    // close-on-exec, so child processes do not inherit the ends.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    // Both ends are stored before the instance is made, because its constructor watches gReadFd,
    // and before any handler can write.
    gReadFd = fds[0];
    gWriteFd.store(fds[1], std::memory_order_release);
    std::unique_ptr<QtQuitSignals> relay(new QtQuitSignals(std::move(handler)));

    struct sigaction action {};
    action.sa_handler = relaySignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        // Started with it ignored (nohup, a background job): the caller meant it so.
        if (current.sa_handler == SIG_IGN) {
            continue;
        }
        // A failed sigaction leaves the flag false, so the destructor does not restore that
        // signal. install still succeeds in that case.
        gInstalled[i] = ::sigaction(kSignals[i], &action, &gPrevious[i]) == 0;
    }
    return relay;
}

QtQuitSignals::QtQuitSignals(Handler handler) : handler_(std::move(handler)) {
    // Parented to this object, so the notifier is destroyed with it.
    notifier_ = new QSocketNotifier(gReadFd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
}

QtQuitSignals::~QtQuitSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        // exchange clears each flag as its previous action is put back.
        if (std::exchange(gInstalled[i], false)) {
            ::sigaction(kSignals[i], &gPrevious[i], nullptr);
        }
    }
    // The order is: handlers restored, notifier disabled, then the write end set to -1 before it
    // is closed, so a signal arriving late writes nothing.
    notifier_->setEnabled(false);
    ::close(gWriteFd.exchange(-1));
    ::close(std::exchange(gReadFd, -1));
}

void QtQuitSignals::drain() {
    unsigned char received[16];
    for (;;) {
        // Reads up to 16 signals at a time and loops until the pipe is empty.
        const ssize_t got = ::read(gReadFd, received, sizeof received);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // On an empty non-blocking pipe, read returns -1 with EAGAIN, and on a closed one it
        // returns 0; both end the drain.
        if (got <= 0) {
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (handler_) {
                // Each byte is one signal, so every signal, repeated ones included, reaches the
                // handler.
                handler_(received[i]);
            }
        }
    }
}

void QtQuitSignals::armQuitDeadline(std::chrono::seconds limit, int exitCode) {
    // snprintf returns the untruncated length, so the stored length is clamped to what the buffer
    // holds, and a negative result becomes 0.
    const int length = std::snprintf(gDeadlineMessage, sizeof gDeadlineMessage,
                                     "tovalo: quitting did not finish within %lld s; ending now\n",
                                     static_cast<long long>(limit.count()));
    gDeadlineMessageLength.store(
        length > 0 ? std::min(static_cast<std::size_t>(length), sizeof gDeadlineMessage - 1) : 0);
    gDeadlineExitCode.store(exitCode);
    // alarm(0) would cancel the alarm, so the limit is at least 1 s; a new alarm replaces any
    // earlier one.
    struct sigaction action {};
    action.sa_handler = endAtDeadline;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(static_cast<unsigned>(std::max<std::chrono::seconds::rep>(limit.count(), 1)));
}

}  // namespace tovalo::qt
