#pragma once

// The observers of one source of events, safe to use from any thread. Each registration is
// removed by the Subscription `add` returns; removal is safe at any time, also from inside the
// observer's own delivery, and once it returns the observer is never called from a delivery that
// starts later. Deliveries run over a snapshot taken without holding the list's lock, so
// observers may add and remove observers; ones added during a delivery see the next one.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/subscription.h"

namespace tovalo {

template <typename Observer>
class ObserverList {
  public:
    struct Entry {
        explicit Entry(Observer o) : observer(std::move(o)) {}
        Observer observer;
        // Checked right before each call: a delivery may still hold a removed entry.
        std::atomic<bool> active{true};
    };
    using EntryPtr = std::shared_ptr<Entry>;

    ObserverList() = default;
    ~ObserverList() { clear(); }
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] Subscription add(Observer observer) {
        auto entry = std::make_shared<Entry>(std::move(observer));
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
        }
        // Both weak: a subscription outliving its list removes nothing and crashes nothing.
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            auto removed = weakEntry.lock();
            if (!removed) {
                return;
            }
            removed->active = false;
            if (auto state = weakState.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase(state->entries, removed);
            }
        });
    }

    // The entries registered now, in the order added, that `matches` accepts.
    template <typename Predicate>
    std::vector<EntryPtr> snapshot(Predicate matches) const {
        std::vector<EntryPtr> selected;
        std::lock_guard lock(state_->mutex);
        for (const EntryPtr& entry : state_->entries) {
            if (matches(entry->observer)) {
                selected.push_back(entry);
            }
        }
        return selected;
    }
    std::vector<EntryPtr> snapshot() const {
        return snapshot([](const Observer&) { return true; });
    }

    std::size_t size() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }

    // Deactivates and drops every entry. The observers are destroyed outside the lock, since
    // what they own may remove other observers.
    void clear() {
        std::vector<EntryPtr> entries;
        {
            std::lock_guard lock(state_->mutex);
            entries.swap(state_->entries);
        }
        for (const EntryPtr& entry : entries) {
            entry->active = false;
        }
    }

  private:
    struct State {
        std::mutex mutex;
        std::vector<EntryPtr> entries;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tovalo
