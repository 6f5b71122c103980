/*
 * Runs a private X server for tests: Xvfb, or Xorg with the dummy driver when two monitors are
 * wanted, optionally with openbox. It also launches and reaps processes on that server. start
 * finds the server, makes a scratch directory with home and runtime folders, and reads the display
 * number the server writes to a pipe. It then opens a connection that listens for the root's
 * property and substructure events, runs the xrandr steps and starts the window manager. Every
 * child gets environment(), which points its display, HOME and XDG folders into the scratch
 * directory. waitUntil polls a predicate while draining events, and the window lookups build on
 * it.
 */
#include "support/x11/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

// Read by environment() to copy the test's own variables into each child.
extern char** environ;

namespace tovalo::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Tries each PATH entry in order and falls back to /usr/bin:/bin when PATH is unset; the result is
// empty when nothing is executable. An empty entry yields the bare name, so "/a::/b" tries
// /a/name, name, /b/name.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With "/usr/bin:/bin" (13 characters), the first pass ends at the colon (8) and start becomes
    // 9. The second pass finds npos, which min clamps to 13, and start becomes 14, which ends the
    // loop. The <= ensures that last entry is tried.
    while (start <= directories.size()) {
        const auto end = std::min(directories.find(':', start), directories.size());
        const auto candidate = std::filesystem::path(directories.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

// Reads until end of file or `timeout`; false on time-out. With `writer` (a pidfd), also stops
// once that process has ended and what it wrote has been read: a daemon it forked may hold the
// pipe open for ever.
bool readAll(int fd, std::string& out, SteadyClock::time_point deadline, bool stopAtNewline,
             int writer = -1) {
    char buffer[4096];
    for (;;) {
        // The time left is recomputed on every pass, so retries and partial reads share one
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {writer, POLLIN, 0}};
        // When writer is -1, only the pipe is polled.
        const int ready = ::poll(fds, writer >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the poll timed out.
        if (ready <= 0) {
            return false;
        }
        // This branch is reached when only the pidfd fired. Non-blocking reads drain what is
        // buffered and stop at the first empty or failed read.
        if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) {
            // The writer ended: take what it left, without waiting for its descendants.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
                out.append(buffer, static_cast<std::size_t>(got));
            }
            return true;
        }
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 is end of file (every writer closed). Other read errors also end here, returning true.
        if (got <= 0) {
            return true;
        }
        out.append(buffer, static_cast<std::size_t>(got));
        // Used for -displayfd: the function returns once a whole line is in rather than waiting
        // for end of file.
        if (stopAtNewline && out.find('\n') != std::string::npos) {
            return true;
        }
    }
}

// Returns up to 4096 32-bit items of a property. The list is empty when the property is missing,
// of another type, or not in format 32.
std::vector<std::uint32_t> cardinalList(x11::Connection& connection, xcb_window_t window,
                                        const char* property, xcb_atom_t type) {
    auto* c = connection.get();
    x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, connection.atom(property), type, 0, 4096), nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so dividing by 4 gives the item count.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return {values, values + count};
}

// The dummy driver's screen, large enough for two monitors side by side.
constexpr const char* kDummyXorgConfig = R"(Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 3200 1000
    EndSubSection
EndSection
)";

}  // namespace

// Every failure sets *skipReason (when given) and returns nullptr. Everything created so far is
// released by the session's destructor.
std::unique_ptr<XSession> XSession::start(const Options& options, std::string* skipReason) {
    const std::string xvfb = findProgram(options.twoMonitors ? "Xorg" : "Xvfb");
    if (xvfb.empty()) {
        if (skipReason) {
            *skipReason = options.twoMonitors ? "Xorg is not installed; run scripts/bootstrap"
                                              : "Xvfb is not installed; run scripts/bootstrap";
        }
        return nullptr;
    }
    std::unique_ptr<XSession> session(new XSession());
    // mkdtemp rewrites the XXXXXX in place, so pattern then names the new directory.
    char pattern[] = "/tmp/tovalo-xsession-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        if (skipReason) {
            *skipReason = "cannot create a scratch folder";
        }
        return nullptr;
    }
    session->scratch_ = pattern;
    session->home_ = session->scratch_ / "home";
    std::filesystem::create_directories(session->home_);
    std::filesystem::create_directories(session->scratch_ / "runtime");
    // The runtime folder is owner-only (0700), as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    std::filesystem::permissions(session->scratch_ / "runtime", std::filesystem::perms::owner_all);

    // Xvfb picks a free display and writes its number to this pipe once it accepts clients.
    int displayPipe[2];
    if (::pipe(displayPipe) != 0) {
        if (skipReason) {
            *skipReason = "pipe failed";
        }
        return nullptr;
    }
    ::fcntl(displayPipe[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> serverArguments{
        xvfb,         "-displayfd", std::to_string(displayPipe[1]),
        "-screen",    "0",          options.screen,
        "-nolisten",  "tcp",        "-noreset",
        "+extension", "Composite"};
    if (options.twoMonitors) {
        const auto config = session->scratch_ / "xorg.conf";
        std::ofstream(config) << kDummyXorgConfig;
        // Xorg replaces the whole list: the screen size comes from the config's Virtual line, and
        // the log goes into the scratch directory.
        serverArguments = {xvfb,
                           "-displayfd",
                           std::to_string(displayPipe[1]),
                           "-config",
                           config.string(),
                           "-logfile",
                           (session->scratch_ / "xorg.log").string(),
                           "-nolisten",
                           "tcp",
                           "-noreset"};
    }
    // spawnWithFds rather than spawn keeps the server out of children_, so the destructor can stop
    // it after the connection.
    session->server_ = session->spawnWithFds(serverArguments, -1, displayPipe[1]);
    ::close(displayPipe[1]);
    std::string number;
    readAll(displayPipe[0], number, SteadyClock::now() + std::chrono::seconds(20), true);
    ::close(displayPipe[0]);
    // Trims the trailing newline, so "12\n" becomes display ":12".
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
        number.pop_back();
    }
    if (number.empty() || session->server_ < 0) {
        if (skipReason) {
            *skipReason = "Xvfb did not start";
        }
        return nullptr;
    }
    session->display_ = ":" + number;

    Error error;
    session->connection_ = x11::Connection::open(session->display_, &error);
    if (!session->connection_) {
        if (skipReason) {
            *skipReason = error.description;
        }
        return nullptr;
    }
    // These root events wake waitUntil when properties such as _NET_CLIENT_LIST or the paint
    // client's counter change.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(session->connection_->get(), session->connection_->root(),
                                 XCB_CW_EVENT_MASK, &mask);
    session->connection_->flush();

    // One output (so one CRTC) spans both monitors: the pointer can reach the whole screen,
    // which Xorg confines to the CRTCs.
    const std::vector<std::vector<std::string>> twoMonitorSetup{
        {"xrandr", "--fb", "3200x1000"},
        {"xrandr", "--newmode", "3200x1000", "100", "3200", "3201", "3202", "3203", "1000", "1001",
         "1002", "1003"},
        {"xrandr", "--addmode", "DUMMY0", "3200x1000"},
        {"xrandr", "--output", "DUMMY0", "--mode", "3200x1000", "--primary"},
        {"xrandr", "--setmonitor", "left", "1600/423x1000/264+0+0", "DUMMY0"},
        {"xrandr", "--setmonitor", "right", "1600/423x1000/264+1600+0", "none"},
    };
    for (const auto& step :
         options.twoMonitors ? twoMonitorSetup : std::vector<std::vector<std::string>>{}) {
        // The first step that exits nonzero aborts startup; later steps rely on the earlier ones.
        if (session->run(step).exitCode != 0) {
            if (skipReason) {
                *skipReason = "xrandr cannot set up two monitors (x11-xserver-utils)";
            }
            return nullptr;
        }
    }
    if (options.windowManager && !session->startWindowManager(skipReason)) {
        return nullptr;
    }
    return session;
}

bool XSession::startWindowManager(std::string* skipReason) {
    const std::string openbox = findProgram("openbox");
    if (openbox.empty()) {
        if (skipReason) {
            *skipReason = "openbox is not installed; run scripts/bootstrap";
        }
        return false;
    }
    // spawn records openbox in children_, so the destructor terminates it.
    windowManager_ = spawn({openbox, "--sm-disable"});
    const bool ready = waitUntil(
        [this] {
            return !cardinalList(*connection_, connection_->root(), "_NET_SUPPORTING_WM_CHECK",
                                 XCB_ATOM_WINDOW)
                        .empty();
        },
        std::chrono::seconds(20));
    if (!ready) {
        if (skipReason) {
            *skipReason = "openbox did not start";
        }
        return false;
    }
    // openbox announces itself before it handles requests: a window mapped in its first moments
    // may never be managed. It is ready once it carries out a desktop switch (asked again until
    // it does), and then back.
    for (const std::uint32_t desktop : {1u, 0u}) {
        bool switched = false;
        // Up to 40 attempts of 500 ms each, about 20 seconds per desktop. Desktop 1 is set first
        // and then 0, so openbox ends on the first desktop.
        for (int attempt = 0; attempt < 40 && !switched; ++attempt) {
            // wmctrl's exit code is ignored; only _NET_CURRENT_DESKTOP decides.
            run({"wmctrl", "-s", std::to_string(desktop)});
            switched = waitUntil(
                [this, desktop] {
                    const auto current = cardinalList(*connection_, connection_->root(),
                                                      "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
                    return !current.empty() && current.front() == desktop;
                },
                std::chrono::milliseconds(500));
        }
        if (!switched) {
            if (skipReason) {
                *skipReason = "openbox does not answer requests";
            }
            return false;
        }
    }
    return true;
}

XSession::~XSession() {
    // Children are terminated newest first. The connection is dropped before the server is
    // stopped, and the scratch directory is removed last, with errors ignored.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        terminate(*it);
    }
    connection_.reset();
    if (server_ > 0) {
        terminate(server_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

std::vector<std::string> XSession::environment() const {
    std::vector<std::string> env;
    // Copies every inherited variable except the seven replaced below, so PATH and the rest pass
    // through.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string value(*entry);
        // The name is everything before the first '='; an entry without '=' is taken whole.
        const auto name = value.substr(0, value.find('='));
        if (name != "DISPLAY" && name != "HOME" && name != "XDG_RUNTIME_DIR" &&
            name != "XDG_CONFIG_HOME" && name != "XDG_CACHE_HOME" && name != "XDG_DATA_HOME" &&
            name != "XDG_STATE_HOME") {
            env.push_back(value);
        }
    }
    env.push_back("DISPLAY=" + display_);
    env.push_back("HOME=" + home_.string());
    env.push_back("XDG_RUNTIME_DIR=" + (scratch_ / "runtime").string());
    env.push_back("XDG_CONFIG_HOME=" + (home_ / ".config").string());
    env.push_back("XDG_CACHE_HOME=" + (home_ / ".cache").string());
    env.push_back("XDG_DATA_HOME=" + (home_ / ".local/share").string());
    env.push_back("XDG_STATE_HOME=" + (home_ / ".local/state").string());
    return env;
}

pid_t XSession::spawnWithFds(const std::vector<std::string>& argv, int stdoutFd, int keepFd) {
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const auto env = environment();
    std::vector<char*> envp;
    for (const auto& entry : env) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is always /dev/null. Standard output goes to stdoutFd when given and to
    // /dev/null otherwise. Standard error always goes to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    (void)keepFd;  // inherited as is: the pipe was made without close-on-exec
    pid_t pid = -1;
    // posix_spawn does not search PATH, so a bare name is resolved with findProgram first.
    const std::string program =
        argv.front().find('/') == std::string::npos ? findProgram(argv.front()) : argv.front();
    if (program.empty() ||
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), envp.data()) != 0) {
        // An unresolved program and a failed spawn both return -1.
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

pid_t XSession::spawn(const std::vector<std::string>& argv) {
    // Only a successful spawn is recorded for the destructor to terminate.
    const pid_t pid = spawnWithFds(argv, -1, -1);
    if (pid > 0) {
        children_.push_back(pid);
    }
    return pid;
}

// Runs a command to completion, collecting its standard output and exit code. The output read is
// bounded by 30 seconds.
XSession::Result XSession::run(const std::vector<std::string>& argv) {
    Result result;
    int out[2];
    if (::pipe(out) != 0) {
        return result;
    }
    ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
    const pid_t pid = spawnWithFds(argv, out[1], -1);
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return result;
    }
    // If pidfd_open fails (-1), readAll waits only for end of file or the deadline.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    readAll(out[0], result.output, SteadyClock::now() + std::chrono::seconds(30), false, exited);
    if (exited >= 0) {
        ::close(exited);
    }
    ::close(out[0]);
    int status = 0;
    // exitCode is set only on a normal exit; a child ended by a signal leaves it as it was.
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

void XSession::terminate(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    // The pid is removed from children_ first, so it is never terminated twice.
    children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
    if (::kill(pid, SIGTERM) != 0) {
        ::waitpid(pid, nullptr, WNOHANG);
        return;
    }
    // Give it up to two seconds to leave on its own (woken by its exit), then force it.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd pfd{pidfd, POLLIN, 0};
        ::poll(&pfd, 1, 2000);
        ::close(pidfd);
    }
    // The process is reaped if it has left. Otherwise SIGKILL is sent and the wait blocks until it
    // is gone.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
        return;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool XSession::waitUntil(const std::function<bool()>& predicate,
                         std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    auto* c = connection_->get();
    for (;;) {
        // Drain what arrived, then look again.
        while (x11::Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        }
        if (predicate()) {
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        // A broken connection ends the wait at once instead of spinning until the deadline.
        if (left.count() <= 0 || connection_->hasFailed()) {
            return false;
        }
        // Wake on the next event, or at least every 50 ms for changes the root does not see.
        pollfd pfd{connection_->fileDescriptor(), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
    }
}

std::vector<xcb_window_t> XSession::clientWindows() {
    // The list is empty when no window manager publishes _NET_CLIENT_LIST.
    return cardinalList(*connection_, connection_->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
}

// Returns the first managed window whose _NET_WM_PID starts with pid, or XCB_WINDOW_NONE if none
// appears before the timeout.
xcb_window_t XSession::waitForClientWindow(pid_t pid, std::chrono::milliseconds timeout) {
    xcb_window_t found = XCB_WINDOW_NONE;
    waitUntil(
        [&] {
            for (const auto window : clientWindows()) {
                const auto pids =
                    cardinalList(*connection_, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
                if (!pids.empty() && static_cast<pid_t>(pids.front()) == pid) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

}  // namespace tovalo::testing
