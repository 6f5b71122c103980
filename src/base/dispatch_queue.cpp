#include "base/dispatch_queue.h"

#include <vector>

#include "base/dispatch_group_state.h"

namespace tovalo {

namespace {

// Queues whose tasks the current thread is running: a chain through the scopes on this
// thread's stack, innermost first. More than one only when a task waits in `sync` and the
// manual executor runs other work on the same thread. Plain pointers with nothing to destroy:
// exit() destroys the exiting thread's thread-locals before its exit handlers, which may still
// run queued work.
struct QueueFrame {
    const DispatchQueue* queue;
    const QueueFrame* outer;
};
thread_local const QueueFrame* tInnermostQueue = nullptr;

class CurrentQueueScope {
  public:
    explicit CurrentQueueScope(const DispatchQueue* queue) : frame_{queue, tInnermostQueue} {
        tInnermostQueue = &frame_;
    }
    ~CurrentQueueScope() { tInnermostQueue = frame_.outer; }
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

  private:
    const QueueFrame frame_;
};

}  // namespace

DispatchQueue::DispatchQueue(std::string label, Kind kind, std::shared_ptr<Executor> executor)
    : label_(std::move(label)), kind_(kind), executor_(std::move(executor)) {}

const DispatchQueue* DispatchQueue::current() {
    return tInnermostQueue != nullptr ? tInnermostQueue->queue : nullptr;
}

bool DispatchQueue::isCurrent() const {
    return current() == this;
}

ExecutionTarget DispatchQueue::target() const {
    return kind_ == Kind::main ? ExecutionTarget::mainThread : ExecutionTarget::pool;
}

void DispatchQueue::async(Task task) {
    enqueue(std::move(task), false);
}

void DispatchQueue::asyncBarrier(Task task) {
    enqueue(std::move(task), true);
}

void DispatchQueue::enqueue(Task task, bool isBarrier) {
    std::vector<Job> toSubmit;  // empty vectors do not allocate; this runs per task
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({std::move(task), isBarrier});
        pumpLocked(toSubmit);
    }
    for (auto& job : toSubmit) {
        executor_->submit(target(), std::move(job));
    }
}

// Runs one drain of a serial queue. When the executor drops it unrun (it shut down, or the main
// loop has ended), the queue drops the tasks it would have run: nothing will ever run them, and
// a task holding what holds the queue would otherwise keep both alive for good.
class DispatchQueue::DrainJob {
  public:
    DrainJob(std::shared_ptr<DispatchQueue> queue, std::uint64_t generation)
        : queue_(std::move(queue)), generation_(generation) {}
    DrainJob(DrainJob&& other) noexcept
        : queue_(std::move(other.queue_)), generation_(other.generation_) {}
    DrainJob(const DrainJob&) = default;
    DrainJob& operator=(const DrainJob&) = delete;
    DrainJob& operator=(DrainJob&&) = delete;
    ~DrainJob() {
        if (queue_) {
            queue_->abandonDrain(generation_);
        }
    }

    void operator()() { std::exchange(queue_, nullptr)->drainSerial(); }

  private:
    std::shared_ptr<DispatchQueue> queue_;
    std::uint64_t generation_;
};

Job DispatchQueue::drainJobLocked() {
    return DrainJob(shared_from_this(), drainGeneration_);
}

void DispatchQueue::abandonDrain(std::uint64_t generation) {
    std::deque<Pending> dropped;
    {
        std::lock_guard lock(mutex_);
        if (generation != drainGeneration_) {
            return;  // that drain ran
        }
        ++drainGeneration_;
        dropped.swap(pending_);
        running_ = 0;
    }
    // Destroyed outside the lock: a task's captures may enqueue here as they go.
}

void DispatchQueue::pumpLocked(std::vector<Job>& toSubmit) {
    if (kind_ != Kind::concurrent) {
        if (running_ == 0 && !pending_.empty()) {
            running_ = 1;
            toSubmit.push_back(drainJobLocked());
        }
        return;
    }
    auto self = shared_from_this();
    while (!pending_.empty() && !barrierRunning_) {
        if (pending_.front().isBarrier) {
            if (running_ > 0) {
                return;
            }
            barrierRunning_ = true;
        }
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        ++running_;
        toSubmit.push_back([self, task = std::move(next.task), barrier = next.isBarrier] {
            self->runConcurrent(task, barrier);
        });
    }
}

void DispatchQueue::runTask(const Task& task) {
    CurrentQueueScope scope(this);
    task();
}

void DispatchQueue::drainSerial() {
    // Takes everything queued so far in one lock, runs it, then hands the thread back: other
    // queues get a turn between batches, and the queue stays claimed (running_ == 1) throughout.
    // The batch container is kept between drains so that a drain allocates nothing.
    {
        std::lock_guard lock(mutex_);
        ++drainGeneration_;
        drainBatch_.swap(pending_);
    }
    for (auto& pending : drainBatch_) {
        runTask(pending.task);
    }
    drainBatch_.clear();
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
        running_ = 0;
        return;
    }
    executor_->submit(target(), drainJobLocked());
}

void DispatchQueue::runConcurrent(Task task, bool isBarrier) {
    runTask(task);
    std::vector<Job> toSubmit;  // empty vectors do not allocate; this runs per task
    {
        std::lock_guard lock(mutex_);
        --running_;
        if (isBarrier) {
            barrierRunning_ = false;
        }
        pumpLocked(toSubmit);
    }
    for (auto& job : toSubmit) {
        executor_->submit(target(), std::move(job));
    }
}

void DispatchQueue::syncTask(bool barrier, Task task) {
    const bool inline_ = isCurrent() || (kind_ == Kind::main && executor_->isMainThread());
    if (inline_) {
        runTask(task);
        return;
    }
    DispatchGroupState done;
    done.count = 1;
    enqueue(
        [&done, &task] {
            task();
            std::lock_guard lock(done.mutex);
            done.count = 0;
            done.condition.notify_all();
        },
        barrier);
    executor_->wait(done, std::nullopt);
}

TaskHandle DispatchQueue::asyncAfter(Duration delay, Task task) {
    CancellationToken token;
    TaskHandle handle(token);
    auto self = shared_from_this();
    const auto deadline = executor_->clock().now() + delay;
    executor_->scheduleAt(deadline, Duration::zero(), [self, token, task = std::move(task)] {
        if (token.isCancelled()) {
            return;
        }
        self->async([token, task] {
            if (!token.isCancelled()) {
                task();
            }
        });
    });
    return handle;
}

TaskHandle DispatchQueue::asyncCancellable(std::function<void(const CancellationToken&)> task) {
    CancellationToken token;
    TaskHandle handle(token);
    async([token, task = std::move(task)] {
        if (!token.isCancelled()) {
            task(token);
        }
    });
    return handle;
}

}  // namespace tovalo
