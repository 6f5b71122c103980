// Queue semantics on virtual time: what later components rely on when they hop between queues.

#include "base/dispatch_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/dispatch_group.h"
#include "base/executor.h"
#include "base/manual_dispatch_runtime.h"

namespace tovalo {
namespace {

// Each test gets a fresh manual runtime, on which nothing runs until the test drains it or
// advances virtual time. log collects entries in the order tasks ran, so tests can compare order
// directly.
class DispatchQueueTest : public ::testing::Test {
  protected:
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::vector<std::string> log;

    // Returns a task that appends entry to log. It captures this, so it must run before the
    // fixture is destroyed.
    auto record(std::string entry) {
        return [this, entry = std::move(entry)] { log.push_back(entry); };
    }
};

// The empty log after 100 async calls shows that async only enqueues. One drain then runs every
// task in submission order.
TEST_F(DispatchQueueTest, NothingRunsUntilDrainedThenSerialOrderHolds) {
    auto queue = runtime->makeSerialQueue("serial");
    for (int i = 0; i < 100; ++i) {
        queue->async(record(std::to_string(i)));
    }
    EXPECT_TRUE(log.empty());
    runtime->runUntilIdle();
    ASSERT_EQ(log.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(log[static_cast<std::size_t>(i)], std::to_string(i));
    }
}

// The inner task is queued while the outer one is still running. It waits until outer-end is
// logged and still runs within the same runUntilIdle.
TEST_F(DispatchQueueTest, TaskEnqueuedFromATaskRunsAfterItOnTheSameDrain) {
    auto queue = runtime->makeSerialQueue("serial");
    queue->async([&] {
        log.push_back("outer");
        queue->async(record("inner"));
        log.push_back("outer-end");
    });
    runtime->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "outer-end", "inner"}));
}

// Each read raises and lowers inFlight within its own body, so a barrier that ran while a read was
// inside its body would see a non-zero count. r3 is submitted after the barrier and is expected to
// run after it.
TEST_F(DispatchQueueTest, BarrierWaitsForEarlierReadsAndHoldsBackLaterOnes) {
    auto queue = runtime->makeConcurrentQueue("concurrent");
    int inFlight = 0;
    int maxDuringBarrier = 0;
    auto read = [&](std::string name) {
        return [&, name] {
            ++inFlight;
            log.push_back(name);
            --inFlight;
        };
    };
    queue->async(read("r1"));
    queue->async(read("r2"));
    queue->asyncBarrier([&] {
        maxDuringBarrier = inFlight;
        log.push_back("write");
    });
    queue->async(read("r3"));
    runtime->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"r1", "r2", "write", "r3"}));
    EXPECT_EQ(maxDuringBarrier, 0);
}

// No drain happens before the checks, so sync itself got the earlier first task run before its own
// body, then returned the body's result.
TEST_F(DispatchQueueTest, SyncReturnsTheResultAndRunsBehindEarlierWork) {
    auto queue = runtime->makeSerialQueue("serial");
    queue->async(record("first"));
    const int value = queue->sync([&] {
        log.push_back("sync");
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "sync"}));
}

// A sync that waited for its own queue to run it would never finish. Each kind of queue must
// instead run the body inline, which is seen by isCurrent still being true inside it.
TEST_F(DispatchQueueTest, SyncFromInsideTheSameQueueRunsInlineInsteadOfDeadlocking) {
    struct Case {
        const char* name;
        bool concurrent;
        bool barrier;
    };
    for (const Case c : {Case{"serial", false, false}, Case{"concurrent", true, false},
                         Case{"concurrent barrier", true, true}}) {
        SCOPED_TRACE(c.name);
        auto queue =
            c.concurrent ? runtime->makeConcurrentQueue("q") : runtime->makeSerialQueue("q");
        bool ranInline = false;
        queue->async([&] {
            EXPECT_TRUE(queue->isCurrent());
            auto body = [&] { ranInline = queue->isCurrent(); };
            c.barrier ? queue->syncBarrier(body) : queue->sync(body);
        });
        runtime->runUntilIdle();
        EXPECT_TRUE(ranInline);
    }
}

// Outside any task, no queue is current and current() returns null.
TEST_F(DispatchQueueTest, MarkerTellsWhichQueueRunsTheCurrentTask) {
    auto a = runtime->makeSerialQueue("a");
    auto b = runtime->makeSerialQueue("b");
    EXPECT_FALSE(a->isCurrent());
    EXPECT_EQ(DispatchQueue::current(), nullptr);
    a->async([&] {
        EXPECT_TRUE(a->isCurrent());
        EXPECT_FALSE(b->isCurrent());
        // While `a` waits in sync, the task on `b` sees `b` as current, not `a`.
        b->sync([&] {
            EXPECT_TRUE(b->isCurrent());
            EXPECT_FALSE(a->isCurrent());
        });
        // After the nested sync returns, a is current again: the marker is restored, not cleared.
        EXPECT_TRUE(a->isCurrent());
    });
    runtime->runUntilIdle();
}

// The flags start at the opposite of the expected result, so each check passes only if its task
// actually ran and wrote the flag.
TEST_F(DispatchQueueTest, MainThreadIsTheTestThreadOutsideTasksAndInsideMainQueueTasks) {
    auto background = runtime->makeSerialQueue("background");
    EXPECT_TRUE(runtime->isMainThread());
    bool onMainFromBackground = true;
    bool onMainFromMain = false;
    background->async([&] { onMainFromBackground = runtime->isMainThread(); });
    runtime->mainQueue()->async([&] { onMainFromMain = runtime->isMainThread(); });
    runtime->runUntilIdle();
    EXPECT_FALSE(onMainFromBackground);
    EXPECT_TRUE(onMainFromMain);
}

// On the main thread, sync on the main queue runs the body at once. The drain afterwards is
// expected to return 0.
TEST_F(DispatchQueueTest, MainQueueSyncOnTheMainThreadRunsInline) {
    bool ran = false;
    runtime->mainQueue()->sync([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(runtime->runUntilIdle(), 0u);
}

// Timers are added out of deadline order, and two share 80 ms. At 79 ms nothing has fired. At 80
// ms both 80 ms timers fire in the order they were added. One more second brings the elapsed time
// to 1080 ms, yet the 200 ms task sees the clock at exactly 200 ms: timers run at their own
// deadlines during an advance.
TEST_F(DispatchQueueTest, AsyncAfterFiresAtItsVirtualDeadlineInDeadlineOrder) {
    auto queue = runtime->makeSerialQueue("delayed");
    const auto start = runtime->now();
    std::vector<Duration> firedAt;
    auto stamp = [&](std::string name) {
        return [&, name] {
            log.push_back(name);
            firedAt.push_back(runtime->now() - start);
        };
    };
    queue->asyncAfter(milliseconds(200), stamp("200ms"));
    queue->asyncAfter(milliseconds(80), stamp("80ms"));
    queue->asyncAfter(milliseconds(80), stamp("80ms-second"));

    runtime->advanceBy(milliseconds(79));
    EXPECT_TRUE(log.empty());
    runtime->advanceBy(milliseconds(1));
    EXPECT_EQ(log, (std::vector<std::string>{"80ms", "80ms-second"}));
    runtime->advanceBy(seconds(1));
    EXPECT_EQ(log, (std::vector<std::string>{"80ms", "80ms-second", "200ms"}));
    EXPECT_EQ(firedAt,
              (std::vector<Duration>{milliseconds(80), milliseconds(80), milliseconds(200)}));
    EXPECT_EQ(runtime->now() - start, milliseconds(1080));
}

// Both the timer handle from asyncAfter and the handle from asyncCancellable are cancelled before
// any drain. A full second then passes with neither body running.
TEST_F(DispatchQueueTest, CancelledWorkNeverStarts) {
    auto queue = runtime->makeSerialQueue("q");
    auto delayed = queue->asyncAfter(milliseconds(10), record("delayed"));
    auto queued =
        queue->asyncCancellable([&](const CancellationToken&) { log.push_back("queued"); });
    delayed.cancel();
    queued.cancel();
    runtime->advanceBy(seconds(1));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(delayed.isCancelled());
}

TEST_F(DispatchQueueTest, LongJobSeesCancellationBetweenSteps) {
    auto worker = runtime->makeSerialQueue("worker");
    int steps = 0;
    // Declared before the task is created so the task can capture it by reference and cancel its
    // own handle.
    TaskHandle handle;
    handle = worker->asyncCancellable([&](const CancellationToken& token) {
        // The token is checked before each step. Steps 0, 1 and 2 run, making steps 3, and the
        // cancel at step 2 stops the loop at the check for step 3.
        for (int i = 0; i < 10 && !token.isCancelled(); ++i) {
            ++steps;
            if (i == 2) {
                handle.cancel();  // cancelled from outside while the job runs
            }
        }
    });
    runtime->runUntilIdle();
    EXPECT_EQ(steps, 3);
}

// The group counts the task added with group.async plus a manual enter, matched by a leave in a
// 500 ms timer. wait(100 ms) fails and moves the virtual clock by exactly 100 ms. An unbounded
// wait then moves it on to the leave at 500 ms. notify posts to the main queue, which is drained
// last.
TEST_F(DispatchQueueTest, GroupNotifiesOnceEverythingLeftAndWaitPassesVirtualTime) {
    auto queue = runtime->makeConcurrentQueue("q");
    DispatchGroup group(runtime->sharedExecutor());
    group.async(queue, record("a"));
    group.enter();
    queue->asyncAfter(milliseconds(500), [&] {
        log.push_back("late");
        group.leave();
    });
    group.notify(runtime->mainQueue(), record("notified"));

    const auto start = runtime->now();
    EXPECT_FALSE(group.wait(milliseconds(100)));
    EXPECT_EQ(runtime->now() - start, milliseconds(100));
    EXPECT_TRUE(group.wait());
    EXPECT_EQ(runtime->now() - start, milliseconds(500));
    runtime->runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "late", "notified"}));
}

// The early leave has no matching enter and is ignored. If it counted, the count would go to -1,
// the enter would bring it back to 0, and the first wait would wrongly succeed.
TEST_F(DispatchQueueTest, GroupIgnoresAnUnmatchedLeave) {
    DispatchGroup group(runtime->sharedExecutor());
    group.leave();
    group.enter();
    EXPECT_FALSE(group.wait(milliseconds(1)));
    group.leave();
    EXPECT_TRUE(group.wait(milliseconds(1)));
}

// The pending timer and the queued job both hold witness. After the test's own references to
// witness, runtime and queue are dropped, expiry shows that those jobs were destroyed rather than
// kept in a cycle.
TEST_F(DispatchQueueTest, WorkQueuedBeforeTheRuntimeIsDestroyedIsDroppedSafely) {
    auto queue = runtime->makeSerialQueue("q");
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> weak = witness;
    queue->asyncAfter(seconds(5), [witness] { ++*witness; });
    queue->async([witness] { ++*witness; });
    witness.reset();
    runtime.reset();
    queue.reset();
    // No job, timer or queue keeps the captured state alive in a cycle.
    EXPECT_TRUE(weak.expired());
}

// An engine that keeps what it is given and runs nothing, as one that has shut down or whose main
// loop has ended.
class DroppingExecutor final : public Executor {
  public:
    const Clock& clock() const override { return clock_; }
    bool isMainThread() const override { return true; }
    // Stores each job and never runs it. The test decides whether to run it or discard it.
    void submit(ExecutionTarget, Job job) override { jobs.push_back(std::move(job)); }
    // Discards timed jobs and returns 0 as the timer id.
    TimerId scheduleAt(TimePoint, Duration, Job) override { return 0; }
    void cancelTimer(TimerId) override {}
    bool wait(DispatchGroupState&, std::optional<TimePoint>) override { return false; }
    void shutdown() override {}

    // Public so the test can count, clear and run the submitted jobs.
    std::vector<Job> jobs;

  private:
    ManualClock clock_;
};

// Work that would never run must not keep what it captured alive: a task holding its own queue
// (through whatever owns it) would otherwise keep both for good once the drain is dropped.
TEST_F(DispatchQueueTest, ADrainDroppedUnrunDropsTheTasksItWouldHaveRun) {
    // The queue is built directly on the dropping executor, so the test holds the only drain job.
    auto executor = std::make_shared<DroppingExecutor>();
    auto queue =
        std::make_shared<DispatchQueue>("test.dropped", DispatchQueue::Kind::serial, executor);
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    // The task captures the queue itself. captured outliving the test's own reference shows that
    // the pending task is still held while the unrun drain exists.
    queue->async([captured, queue] { (void)captured; });
    captured.reset();
    ASSERT_EQ(executor->jobs.size(), 1u);
    EXPECT_FALSE(watch.expired());

    executor->jobs.clear();  // the engine drops the drain
    // Once the drain job is discarded, captured is released, so the pending tasks went with it.
    EXPECT_TRUE(watch.expired());

    // The queue is usable again: new work asks for a new drain, which runs it.
    bool ran = false;
    queue->async([&ran] { ran = true; });
    // Exactly one new job means the queue did not wait on the drain that was dropped.
    ASSERT_EQ(executor->jobs.size(), 1u);
    executor->jobs.front()();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tovalo
