#pragma once

// A named-notification broadcaster. The program has three: the default centre (application-wide
// names), the workspace centre (system events such as sleep and wake) and the distributed centre
// (desktop-wide events such as the appearance change). The composition root builds them; tests
// build their own.

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "base/observer_list.h"
#include "base/subscription.h"
#include "base/value.h"

namespace tovalo {

class DispatchQueue;

struct Notification {
    std::string name;
    // Optional payload object (for example the applied language); empty when none.
    std::any object;
    ValueMap userInfo;

    // The object as T, or nullptr when it holds nothing or something else.
    template <typename T>
    const T* objectAs() const {
        return std::any_cast<T>(&object);
    }
};

// Removes its observer when reset or destroyed (see ObserverList).
using ObserverToken = Subscription;

class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    explicit NotificationCenter(std::string label = "default");
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Delivered synchronously on the posting thread, within `post`.
    [[nodiscard]] ObserverToken addObserver(std::string name, Handler handler);

    // Delivered asynchronously on `queue` (normally the main queue), in posting order.
    [[nodiscard]] ObserverToken addObserver(std::string name, std::shared_ptr<DispatchQueue> queue,
                                            Handler handler);

    void post(Notification notification);
    void post(std::string name, std::any object = {}, ValueMap userInfo = {});

    const std::string& label() const { return label_; }

  private:
    struct Observer {
        std::string name;
        // Weak: a delivery still waiting in the queue holds this observer, and a strong
        // reference back to the queue would keep both alive forever if the queue never runs
        // again.
        std::weak_ptr<DispatchQueue> queue;
        bool onPostingThread = true;
        Handler handler;
    };

    std::string label_;
    ObserverList<Observer> observers_;
};

}  // namespace tovalo
