#include "telemetry/exit_flush.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tovalo {

namespace {

// Never destroyed: the exit handler may run after static destructors of later objects.
struct Registry {
    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<const ExitFlush::Task>> tasks;
    std::uint64_t nextId = 1;
    bool handlerInstalled = false;
};

Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

void runAtExit() {
    ExitFlush::runAll();
}

}  // namespace

ExitFlush::Registration::Registration(Registration&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

ExitFlush::Registration& ExitFlush::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        cancel();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ExitFlush::Registration::cancel() {
    if (id_ == 0) {
        return;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.tasks.erase(id_);
    id_ = 0;
}

ExitFlush::Registration ExitFlush::add(Task task) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.handlerInstalled) {
        r.handlerInstalled = std::atexit(&runAtExit) == 0;
    }
    const std::uint64_t id = r.nextId++;
    r.tasks.emplace(id, std::make_shared<const Task>(std::move(task)));
    return Registration(id);
}

void ExitFlush::runAll(std::chrono::steady_clock::duration timeLimit) {
    const Deadline deadline = std::chrono::steady_clock::now() + timeLimit;
    std::vector<std::shared_ptr<const Task>> tasks;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& [id, task] : r.tasks) {
            tasks.push_back(task);
        }
    }
    // Run outside the lock: a task may end a registration, and an owner being destroyed on
    // another thread must not wait for every task.
    for (const auto& task : tasks) {
        try {
            (*task)(deadline);
        } catch (...) {
            // The process is ending; the other tasks still get their turn.
        }
    }
}

std::unique_lock<std::timed_mutex> ExitFlush::lockBefore(std::timed_mutex& mutex,
                                                         Deadline deadline) {
    // Waits on the realtime clock: that timed lock (pthread_mutex_timedlock) is the one thread
    // sanitisers understand. A clock step only changes how long an ending process waits.
    const auto left = deadline - std::chrono::steady_clock::now();
    return std::unique_lock(mutex, std::chrono::system_clock::now() + left);
}

}  // namespace tovalo
