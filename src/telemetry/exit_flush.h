#pragma once

// What must still be stored when the process ends through exit() without unwinding the
// program — a library that gives up with exit(1), as Qt's X11 plugin does when the X server goes
// away. The telemetry clients register how to write out what they hold in memory; one atexit
// handler, installed with the first registration, runs every registered task within a shared
// time limit (real time: the process is ending, no virtual clock is turning). A registration
// ends when its token is cancelled or destroyed.
//
// One process-wide list; every member is safe to call from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tovalo {

class ExitFlush {
  public:
    using Deadline = std::chrono::steady_clock::time_point;
    // Stores what it can before `deadline` and returns; it must not wait past it.
    using Task = std::function<void(Deadline deadline)>;

    // How long the exit handler gives all tasks together.
    static constexpr std::chrono::seconds kTimeLimit{3};

    class Registration {
      public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { cancel(); }

        // After this returns the task is no longer started (one already running may finish).
        void cancel();

      private:
        friend class ExitFlush;
        explicit Registration(std::uint64_t id) : id_(id) {}
        std::uint64_t id_ = 0;
    };

    static Registration add(Task task);

    // What the exit handler does: runs every registered task, oldest first, all of them before
    // the same deadline.
    static void runAll(std::chrono::steady_clock::duration timeLimit = kTimeLimit);

    // Locks `mutex` unless that takes past `deadline` (then the lock is not owned). Meant for
    // work of an ending process, which must not wait on a lock its own thread may hold.
    static std::unique_lock<std::timed_mutex> lockBefore(std::timed_mutex& mutex,
                                                         Deadline deadline);
};

}  // namespace tovalo
