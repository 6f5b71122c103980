#pragma once

// The first stage of telemetry delivery: a first-in-first-out queue in memory that never holds
// more than its capacity; pushing onto a full queue drops the oldest element, so a burst or a
// stalled writer costs the oldest work, never unbounded memory.
//
// Not thread-safe: the owner guards it with its lock or serial queue.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace tovalo {

template <typename T>
class BoundedQueue {
  public:
    // Holds at least one element whatever `capacity` says.
    explicit BoundedQueue(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

    // True when the oldest element was dropped to make room.
    bool push(T value) {
        const bool full = items_.size() >= capacity_;
        if (full) {
            items_.pop_front();
            ++dropped_;
        }
        items_.push_back(std::move(value));
        return full;
    }

    // The oldest element, removed; nullopt when empty.
    std::optional<T> pop() {
        if (items_.empty()) {
            return std::nullopt;
        }
        std::optional<T> front(std::move(items_.front()));
        items_.pop_front();
        return front;
    }

    // Every element, oldest first, leaving the queue empty.
    std::deque<T> takeAll() { return std::exchange(items_, {}); }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Elements dropped to make room since the queue was made.
    std::size_t droppedCount() const { return dropped_; }

  private:
    const std::size_t capacity_;
    std::deque<T> items_;
    std::size_t dropped_ = 0;
};

}  // namespace tovalo
