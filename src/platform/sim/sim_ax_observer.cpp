/*
 * Keeps one process's accessibility notification registrations on the simulated desktop and passes
 * matching window changes to a callback. All mutable state lives in a shared Core under one mutex:
 * the registrations, the alive and attached flags, the callback and the main queue. Core::deliver
 * matches a change against the registrations under the lock, then queues one main-queue task per
 * match. Each task holds the Core weakly and checks alive and attached again before it calls the
 * callback outside the lock. The destructor clears alive, so tasks queued earlier do nothing.
 */
#include "platform/sim/sim_ax_observer.h"

#include <algorithm>

#include "platform/known_ax_notifications.h"
#include "platform/sim/sim_accessibility_service.h"
#include "platform/sim/sim_ax_element.h"

namespace tovalo::sim {

// Only window registrations can match, since kind must be window and the window ID equal, so
// application elements never receive a change here. Matches are copied out so that no callback
// runs under the lock.
void SimAXObserver::Core::deliver(WindowID windowID, const std::string& notification) {
    std::vector<AXUIElementRef> elements;
    {
        std::lock_guard lock(mutex);
        if (!alive || !attached) {
            return;
        }
        for (const auto& registration : registrations) {
            const auto* element = dynamic_cast<const SimAXElement*>(registration.element.get());
            if (element && element->kind() == SimAXElement::Kind::window &&
                element->windowID() == windowID && registration.notification == notification) {
                elements.push_back(registration.element);
            }
        }
    }
    // Queued tasks hold the Core weakly and do not keep it alive; if every owner has let go by the
    // time a task runs, the task returns.
    std::weak_ptr<Core> weak = weak_from_this();
    for (auto& element : elements) {
        mainQueue->async([weak, element, notification] {
            auto core = weak.lock();
            if (!core) {
                return;
            }
            Callback handler;
            {
                std::lock_guard lock(core->mutex);
                if (!core->alive || !core->attached) {
                    return;
                }
                // The handler is copied under the lock and called after the lock is released, so a
                // callback may call addNotification or removeNotification, which take the same
                // mutex, without deadlocking.
                handler = core->callback;
            }
            if (handler) {
                handler(element, notification);
            }
        });
    }
}

SimAXObserver::SimAXObserver(std::weak_ptr<SimAccessibilityService> service, ProcessID pid,
                             Callback callback, std::shared_ptr<DispatchQueue> mainQueue)
    : service_(std::move(service)), core_(std::make_shared<Core>()) {
    core_->pid = pid;
    core_->callback = std::move(callback);
    core_->mainQueue = std::move(mainQueue);
}

// Clearing alive under the lock stops deliver and every queued task, even while the Core is still
// held elsewhere.
SimAXObserver::~SimAXObserver() {
    std::lock_guard lock(core_->mutex);
    core_->alive = false;
    core_->registrations.clear();
}

AXError SimAXObserver::addNotification(const AXUIElementRef& element,
                                       const std::string& notification) {
    // Checks run in this order: service gone, not trusted, element of another type or process (a
    // null element also fails the cast), unknown notification name, window no longer on the
    // desktop, then duplicate.
    auto service = service_.lock();
    if (!service) {
        return kAXErrorCannotComplete;
    }
    if (!service->isTrusted()) {
        return kAXErrorAPIDisabled;
    }
    const auto* sim = dynamic_cast<const SimAXElement*>(element.get());
    if (!sim || sim->pid() != core_->pid) {
        return kAXErrorIllegalArgument;
    }
    if (!isKnownAXNotification(notification)) {
        return kAXErrorNotificationUnsupported;
    }
    if (sim->kind() == SimAXElement::Kind::window && !service->windowExists(sim->windowID())) {
        return kAXErrorInvalidUIElement;
    }
    std::lock_guard lock(core_->mutex);
    // Duplicates are found with isSameElement, so two element objects naming the same window count
    // as one registration.
    for (const auto& registration : core_->registrations) {
        if (registration.notification == notification &&
            registration.element->isSameElement(*element)) {
            return kAXErrorNotificationAlreadyRegistered;
        }
    }
    core_->registrations.push_back(Core::Registration{element, notification});
    return kAXErrorSuccess;
}

AXError SimAXObserver::removeNotification(const AXUIElementRef& element,
                                          const std::string& notification) {
    // Unlike addNotification, a service that is gone does not block removal; only a live service
    // without trust refuses.
    if (auto service = service_.lock(); service && !service->isTrusted()) {
        return kAXErrorAPIDisabled;
    }
    if (!element) {
        return kAXErrorIllegalArgument;
    }
    std::lock_guard lock(core_->mutex);
    auto it = std::find_if(core_->registrations.begin(), core_->registrations.end(),
                           [&](const Core::Registration& registration) {
                               return registration.notification == notification &&
                                      registration.element->isSameElement(*element);
                           });
    if (it == core_->registrations.end()) {
        return kAXErrorNotificationNotRegistered;
    }
    core_->registrations.erase(it);
    return kAXErrorSuccess;
}

// Registrations survive a detach; changes that arrive while detached are dropped, not held for
// later.
void SimAXObserver::attachToMainRunLoop() {
    std::lock_guard lock(core_->mutex);
    core_->attached = true;
}

void SimAXObserver::detachFromMainRunLoop() {
    std::lock_guard lock(core_->mutex);
    core_->attached = false;
}

bool SimAXObserver::isAttached() const {
    std::lock_guard lock(core_->mutex);
    return core_->attached;
}

int SimAXObserver::registrationCount() const {
    std::lock_guard lock(core_->mutex);
    return static_cast<int>(core_->registrations.size());
}

}  // namespace tovalo::sim
