/*
 * Keeps named observers and hands each post to the active observers whose name matches. Delivery
 * is either immediate on the posting thread or an async task on the observer's queue. That queue
 * is held weakly, so a destroyed queue receives nothing.
 */
#include "base/notification_center.h"

#include <utility>

#include "base/dispatch_queue.h"

namespace tovalo {

NotificationCenter::NotificationCenter(std::string label) : label_(std::move(label)) {}

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, Handler handler) {
    return observers_.add(Observer{std::move(name), {}, true, std::move(handler)});
}

ObserverToken NotificationCenter::addObserver(std::string name,
                                              std::shared_ptr<DispatchQueue> queue,
                                              Handler handler) {
    // Without a queue the observer is called on the posting thread, exactly like the two-argument
    // overload.
    const bool onPostingThread = queue == nullptr;
    return observers_.add(Observer{std::move(name), queue, onPostingThread, std::move(handler)});
}

void NotificationCenter::post(std::string name, std::any object, ValueMap userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(Notification notification) {
    // Deliver to a snapshot taken now: observers added during delivery see the next post, and
    // removing an observer (even itself) during delivery is safe.
    const auto targets = observers_.snapshot(
        [&](const Observer& observer) { return observer.name == notification.name; });
    if (targets.empty()) {
        return;
    }
    // Moved once into shared storage so every queued delivery reads the same notification instead
    // of copying it.
    auto shared = std::make_shared<const Notification>(std::move(notification));
    for (const auto& entry : targets) {
        if (!entry->active) {
            continue;
        }
        if (entry->observer.onPostingThread) {
            entry->observer.handler(*shared);
        } else if (auto queue = entry->observer.queue.lock()) {
            queue->async([entry, shared] {
                // Checked again when the task runs, so an observer made inactive between the post
                // and this task is not called.
                if (entry->active) {
                    entry->observer.handler(*shared);
                }
            });
        }
    }
}

}  // namespace tovalo
