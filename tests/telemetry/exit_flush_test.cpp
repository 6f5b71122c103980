/*
 * Tests ExitFlush's registry of tasks run at exit: add returns a Registration, and cancel or
 * destruction of it takes the task out, while moving it keeps the task registered. runAll calls
 * the remaining tasks in the order they were added with one shared deadline and carries on past a
 * task that throws. lockBefore takes a timed mutex only if it can before a deadline.
 */
#include "telemetry/exit_flush.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovalo {
namespace {

TEST(ExitFlushTest, RunsTheLiveTasksOldestFirstBeforeOneSharedDeadline) {
    std::vector<std::string> ran;
    std::vector<ExitFlush::Deadline> deadlines;
    auto task = [&](std::string name) {
        return [&, name](ExitFlush::Deadline deadline) {
            ran.push_back(name);
            deadlines.push_back(deadline);
        };
    };
    auto first = ExitFlush::add(task("first"));
    auto cancelled = ExitFlush::add(task("cancelled"));
    auto throwing = ExitFlush::add([&](ExitFlush::Deadline) {
        ran.push_back("throwing");
        throw std::runtime_error("disk gone");
    });
    std::optional<ExitFlush::Registration> destroyed = ExitFlush::add(task("destroyed"));
    auto moved = ExitFlush::add(task("moved"));
    // Moving the registration keeps "moved" registered, now under `last`.
    auto last = std::move(moved);
    cancelled.cancel();
    destroyed.reset();

    const auto before = std::chrono::steady_clock::now();
    ExitFlush::runAll(std::chrono::seconds(3));

    // "cancelled" and "destroyed" are gone, and "moved" still ran after "throwing" threw.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "throwing", "moved"}));
    ASSERT_EQ(deadlines.size(), 2U);
    // Only the two task() lambdas record a deadline, and both got the same one.
    EXPECT_EQ(deadlines[0], deadlines[1]);
    // Measured before runAll, so the deadline handed out is at least now plus the 3 s given.
    EXPECT_GE(deadlines[0], before + std::chrono::seconds(3));

    first.cancel();
    throwing.cancel();
    last.cancel();
    ran.clear();
    // With every registration cancelled, runAll with its default argument calls nothing.
    ExitFlush::runAll();
    EXPECT_TRUE(ran.empty());
}

TEST(ExitFlushTest, LockBeforeGivesUpOnALockHeldPastTheDeadline) {
    std::timed_mutex mutex;
    // A free mutex is locked even when the deadline is already now.
    EXPECT_TRUE(ExitFlush::lockBefore(mutex, std::chrono::steady_clock::now()).owns_lock());

    // Held by another thread, as by a thread that was writing when the process began to end.
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard lock(mutex);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    // Held elsewhere and the deadline already passed: lockBefore returns without the lock instead
    // of waiting for the holder.
    EXPECT_FALSE(ExitFlush::lockBefore(mutex, std::chrono::steady_clock::now()).owns_lock());
    release.set_value();
    holder.join();
}

}  // namespace
}  // namespace tovalo
