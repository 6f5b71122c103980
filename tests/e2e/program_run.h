#pragma once

// One run of a program that an end-to-end test starts itself (not through XSession, which reaps
// what it starts): the environment is given whole, standard output and error go to files the
// test reads, and the end is watched through a pidfd, so the test can tell an exit code from a
// signal or a core dump and measure how long the end took. A run still going when destroyed is
// killed and reaped.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tovalo::testing {

class ProgramRun {
  public:
    // How a run ended, from its wait status.
    struct End {
        int status = 0;
        std::chrono::milliseconds after{0};  // from the call of waitForEnd

        bool exited() const { return WIFEXITED(status); }
        int exitCode() const { return WEXITSTATUS(status); }
        bool signalled() const { return WIFSIGNALED(status); }
        std::string describe() const {
            std::ostringstream out;
            if (exited()) {
                out << "exit code " << exitCode();
            } else if (signalled()) {
                out << "signal " << WTERMSIG(status) << (WCOREDUMP(status) ? " (core dumped)" : "");
            } else {
                out << "wait status " << status;
            }
            return out.str();
        }
    };

    ProgramRun(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&pid_, argv.front().c_str(), &actions, nullptr, args.data(),
                          envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ > 0) {
            pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        }
    }

    ~ProgramRun() {
        if (pid_ > 0 && !end_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (pidfd_ >= 0) {
            ::close(pidfd_);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return pid_ > 0 && pidfd_ >= 0; }
    pid_t pid() const { return pid_; }

    // Waits for the program to end, at most `timeout`; nullopt when it is still running.
    std::optional<End> waitForEnd(std::chrono::milliseconds timeout) {
        if (end_ || !started()) {
            return end_;
        }
        const auto start = std::chrono::steady_clock::now();
        pollfd pfd{pidfd_, POLLIN, 0};
        int ready = 0;
        do {
            const auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start);
            ready = ::poll(&pfd, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        int status = 0;
        if (ready <= 0 || ::waitpid(pid_, &status, 0) != pid_) {
            return std::nullopt;
        }
        end_ = End{status, std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)};
        return end_;
    }

    // What it wrote so far.
    std::string standardOutput() const { return test_support::readFile(outPath()); }
    std::string standardError() const { return test_support::readFile(errPath()); }

  private:
    std::string outPath() const { return scratch_.file("stdout"); }
    std::string errPath() const { return scratch_.file("stderr"); }

    test_support::TempDir scratch_{"tovalo-program-run"};
    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<End> end_;
};

}  // namespace tovalo::testing
