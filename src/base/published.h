#pragma once

// An observable value: views and other components subscribe to changes. Observers run
// synchronously on the thread that sets the value, in subscription order, after the value has
// changed. Setting the value from inside an observer is allowed; that observer sees the newer
// value in a nested delivery.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/observer_list.h"
#include "base/subscription.h"

namespace tovalo {

template <typename T>
class Published {
  public:
    using Observer = std::function<void(const T&)>;

    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // Runs `reader` on the current value without copying it (lookups on hot paths). The lock is
    // held meanwhile, so `reader` must not call back into this value.
    template <typename Reader>
    auto read(Reader&& reader) const {
        std::lock_guard lock(mutex_);
        return std::forward<Reader>(reader)(static_cast<const T&>(value_));
    }

    // Stores and announces the value, also when it equals the old one (as a property setter
    // does).
    void set(T value) {
        std::vector<typename ObserverList<Observer>::EntryPtr> observers;
        T snapshot;
        {
            // The observers are taken together with the value, as one change.
            std::lock_guard lock(mutex_);
            value_ = std::move(value);
            snapshot = value_;
            observers = observers_.snapshot();
        }
        for (const auto& entry : observers) {
            if (entry->active) {
                entry->observer(snapshot);
            }
        }
    }

    // Future changes only.
    [[nodiscard]] Subscription subscribe(Observer observer) {
        return observers_.add(std::move(observer));
    }

    // The current value at once, then every change.
    [[nodiscard]] Subscription sink(Observer observer) {
        auto subscription = subscribe(observer);
        observer(get());
        return subscription;
    }

    // Holds `owner` weakly: once it is gone, deliveries do nothing.
    template <typename Owner>
    [[nodiscard]] Subscription subscribe(std::weak_ptr<Owner> owner,
                                         std::function<void(Owner&, const T&)> observer) {
        return subscribe([owner = std::move(owner), observer = std::move(observer)](const T& v) {
            if (auto strong = owner.lock()) {
                observer(*strong, v);
            }
        });
    }

  private:
    mutable std::mutex mutex_;
    T value_;
    ObserverList<Observer> observers_;
};

}  // namespace tovalo
