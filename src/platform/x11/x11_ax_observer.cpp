/*
 * Turns X events on one process's registered client windows into accessibility notifications. Core
 * holds all state behind a shared pointer; event subscriptions and queued deliveries capture only
 * weak pointers to it, and the alive flag stops work already under way once the observer goes.
 * addNotification starts watching a window on its first registration: it subscribes to client and
 * frame, then reads bounds and minimised state as the baseline. The event handlers compare new
 * readings with that baseline, and deliver queues a callback on the main queue only for names
 * registered on that window. removeNotification drops the whole watch with the last registration.
 */
#include "platform/x11/x11_ax_observer.h"

#include <algorithm>

#include "platform/known_ax_notifications.h"
#include "platform/x11/x11_ax_element.h"

namespace tovalo::x11 {

namespace {

constexpr std::uint32_t kWMStateWithdrawn = 0;
constexpr std::uint32_t kWMStateIconic = 3;

}  // namespace

// One entry per watched window, keyed by client XID in `windows`; bounds and minimized hold the
// last values seen, so events that change nothing deliver nothing.
struct X11AXObserver::Core : std::enable_shared_from_this<Core> {
    struct Watched {
        AXUIElementRef element;
        std::set<std::string> notifications;
        xcb_window_t frame = XCB_WINDOW_NONE;
        Subscription clientEvents;
        Subscription frameEvents;
        std::optional<Rect> bounds;
        bool minimized = false;
        // Set once, before AXUIElementDestroyed goes out; the entry stays, ignoring further
        // events, until its registrations are removed, and new registrations on it fail.
        bool destroyed = false;
    };

    std::shared_ptr<X11EventSource> events;
    std::shared_ptr<const ClientWindowReader> reader;
    ProcessID pid = 0;
    Callback callback;
    std::shared_ptr<DispatchQueue> mainQueue;
    bool hasHiddenState = true;
    bool alive = true;
    bool attached = false;
    std::map<xcb_window_t, Watched> windows;

    // With HIDDEN support, true when the hidden atom is anywhere in the _NET_WM_STATE list;
    // otherwise true only when WM_STATE's first value is Iconic. A missing or empty property reads
    // as not minimised.
    bool isMinimized(xcb_window_t window) const {
        Connection& connection = reader->connection();
        if (hasHiddenState) {
            const auto states =
                reader->cardinals(window, connection.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
            const xcb_atom_t hidden = connection.atom("_NET_WM_STATE_HIDDEN");
            return states && std::find(states->begin(), states->end(), hidden) != states->end();
        }
        const auto state = reader->cardinals(window, connection.atom("WM_STATE"));
        return state && !state->empty() && state->front() == kWMStateIconic;
    }

    // Resets any earlier frame subscription first, so a re-framed window is followed only at its
    // new frame. False when the frame cannot be read or the subscription fails. When the frame is
    // the client itself, the client subscription already brings its ConfigureNotify, so no second
    // one is made.
    bool subscribeFrame(xcb_window_t window, Watched& watched) {
        watched.frameEvents.reset();
        const auto frame = reader->frameOf(window);
        if (!frame) {
            return false;
        }
        watched.frame = *frame;
        if (*frame == window) {
            return true;
        }
        std::weak_ptr<Core> weak = weak_from_this();
        std::optional<ProtocolError> error;
        watched.frameEvents = events->subscribe(
            *frame, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
            [weak, window](const xcb_generic_event_t& event) {
                if (auto core = weak.lock()) {
                    core->handleFrameEvent(window, event);
                }
            },
            &error);
        return !error;
    }

    AXError watch(xcb_window_t window, const AXUIElementRef& element) {
        Watched watched;
        watched.element = element;
        std::weak_ptr<Core> weak = weak_from_this();
        std::optional<ProtocolError> error;
        // Selected before the state is read, so no change falls in between.
        watched.clientEvents = events->subscribe(
            window, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE,
            [weak, window](const xcb_generic_event_t& event) {
                if (auto core = weak.lock()) {
                    core->handleClientEvent(window, event);
                }
            },
            &error);
        // On failure nothing is stored, so the window does not count as watched and a later
        // registration tries again.
        if (error || !subscribeFrame(window, watched)) {
            return kAXErrorInvalidUIElement;
        }
        // The baseline for checkBounds; without it the first ConfigureNotify would report both
        // moved and resized.
        watched.bounds = reader->bounds(window);
        if (!watched.bounds) {
            return kAXErrorInvalidUIElement;
        }
        watched.minimized = isMinimized(window);
        windows.emplace(window, std::move(watched));
        return kAXErrorSuccess;
    }

    // Drops the notification unless the observer is alive and attached and this window has the
    // name registered; the queued task repeats the checks because detaching or destruction may
    // happen before it runs.
    void deliver(xcb_window_t window, const char* notification) {
        auto it = windows.find(window);
        if (!alive || !attached || it == windows.end() ||
            !it->second.notifications.contains(notification)) {
            return;
        }
        std::weak_ptr<Core> weak = weak_from_this();
        mainQueue->async([weak, element = it->second.element, name = std::string(notification)] {
            // The strong reference keeps Core alive while the callback runs, even if the callback
            // destroys the observer.
            auto core = weak.lock();
            if (!core || !core->alive || !core->attached || !core->callback) {
                return;
            }
            // A copy: the callback may destroy the observer.
            auto handler = core->callback;
            handler(element, name);
        });
    }

    // Example: last bounds x 10, y 20, 300 by 200 and new bounds x 15, y 20, 300 by 200 give only
    // AXMoved; a change of size alone gives only AXResized.
    void checkBounds(xcb_window_t window) {
        auto it = windows.find(window);
        if (it == windows.end() || it->second.destroyed) {
            return;
        }
        const auto bounds = reader->bounds(window);
        if (!bounds) {
            return;  // going away: DestroyNotify follows
        }
        const auto old = it->second.bounds;
        it->second.bounds = bounds;
        if (!old || old->origin != bounds->origin) {
            deliver(window, AXNotification::moved);
        }
        if (!old || old->size != bounds->size) {
            deliver(window, AXNotification::resized);
        }
    }

    // A DestroyNotify after WM_STATE withdrawal, or the reverse, reports only once. The frame
    // subscription goes at once; the client one stays with the entry.
    void destroyed(xcb_window_t window) {
        auto it = windows.find(window);
        if (it == windows.end() || it->second.destroyed) {
            return;
        }
        it->second.destroyed = true;
        it->second.frameEvents.reset();
        deliver(window, AXNotification::uiElementDestroyed);
    }

    void handleFrameEvent(xcb_window_t window, const xcb_generic_event_t& event) {
        // The high bit of response_type marks an event sent by another client; masking it handles
        // such a ConfigureNotify like one from the server.
        if ((event.response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            checkBounds(window);
        }
    }

    void handleClientEvent(xcb_window_t window, const xcb_generic_event_t& event) {
        switch (event.response_type & 0x7f) {
            case XCB_CONFIGURE_NOTIFY:
                checkBounds(window);
                break;
            case XCB_DESTROY_NOTIFY:
                // Only the client's own destruction counts.
                if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window) {
                    destroyed(window);
                }
                break;
            case XCB_REPARENT_NOTIFY: {
                // A new window manager framed it anew.
                auto it = windows.find(window);
                if (it != windows.end() && !it->second.destroyed) {
                    // Follows the new frame, then re-reads bounds so a position change from the
                    // reparenting is reported.
                    subscribeFrame(window, it->second);
                    checkBounds(window);
                }
                break;
            }
            case XCB_PROPERTY_NOTIFY:
                handleProperty(window, reinterpret_cast<const xcb_property_notify_event_t&>(event));
                break;
            default:
                break;
        }
    }

    // A deleted WM_STATE, or one whose first value is Withdrawn, means the window manager gave the
    // window up and is reported as destroyed; any other change of either property re-evaluates the
    // minimised state and reports only a transition.
    void handleProperty(xcb_window_t window, const xcb_property_notify_event_t& event) {
        Connection& connection = reader->connection();
        const xcb_atom_t wmState = connection.atom("WM_STATE");
        if (event.atom != wmState && event.atom != connection.atom("_NET_WM_STATE")) {
            return;
        }
        auto it = windows.find(window);
        if (it == windows.end() || it->second.destroyed) {
            return;
        }
        if (event.atom == wmState) {
            const auto state = reader->cardinals(window, wmState);
            if (event.state == XCB_PROPERTY_DELETE ||
                (state && !state->empty() && state->front() == kWMStateWithdrawn)) {
                destroyed(window);
                return;
            }
        }
        const bool minimized = isMinimized(window);
        if (minimized != it->second.minimized) {
            it->second.minimized = minimized;
            deliver(window, minimized ? AXNotification::windowMiniaturized
                                      : AXNotification::windowDeminiaturized);
        }
    }
};

// Starts detached: nothing is queued until attachToMainRunLoop.
X11AXObserver::X11AXObserver(std::shared_ptr<X11EventSource> events,
                             std::shared_ptr<const ClientWindowReader> reader, ProcessID pid,
                             Callback callback, std::shared_ptr<DispatchQueue> mainQueue,
                             bool windowManagerHasHiddenState)
    : core_(std::make_shared<Core>()) {
    core_->events = std::move(events);
    core_->reader = std::move(reader);
    core_->pid = pid;
    core_->callback = std::move(callback);
    core_->mainQueue = std::move(mainQueue);
    core_->hasHiddenState = windowManagerHasHiddenState;
}

// alive goes false before the watches are dropped, so a handler or queued callback already holding
// Core delivers nothing; clearing `windows` destroys each entry's subscriptions.
X11AXObserver::~X11AXObserver() {
    core_->alive = false;
    core_->windows.clear();
}

ProcessID X11AXObserver::pid() const {
    return core_->pid;
}

std::size_t X11AXObserver::watchedWindowCount() const {
    return core_->windows.size();
}

// Checks in order: an element of another backend or process is an illegal argument; an unknown
// name or an application element is unsupported; a window seen for the first time is watched, and
// a failure there is returned with nothing stored; a destroyed window is invalid; a name already
// registered is reported as such.
AXError X11AXObserver::addNotification(const AXUIElementRef& element,
                                       const std::string& notification) {
    const auto* x11 = dynamic_cast<const X11AXElement*>(element.get());
    if (!x11 || x11->pid() != core_->pid) {
        return kAXErrorIllegalArgument;
    }
    if (!isKnownAXNotification(notification)) {
        return kAXErrorNotificationUnsupported;
    }
    if (x11->kind() != X11AXElement::Kind::window) {
        // Application-wide notifications are not offered on X.
        return kAXErrorNotificationUnsupported;
    }
    auto it = core_->windows.find(x11->window());
    if (it == core_->windows.end()) {
        if (const AXError error = core_->watch(x11->window(), element); error != kAXErrorSuccess) {
            return error;
        }
        it = core_->windows.find(x11->window());
    } else if (it->second.destroyed) {
        return kAXErrorInvalidUIElement;
    }
    if (!it->second.notifications.insert(notification).second) {
        return kAXErrorNotificationAlreadyRegistered;
    }
    return kAXErrorSuccess;
}

AXError X11AXObserver::removeNotification(const AXUIElementRef& element,
                                          const std::string& notification) {
    const auto* x11 = dynamic_cast<const X11AXElement*>(element.get());
    if (!x11) {
        return kAXErrorIllegalArgument;
    }
    auto it = core_->windows.find(x11->window());
    if (it == core_->windows.end() || it->second.notifications.erase(notification) == 0) {
        return kAXErrorNotificationNotRegistered;
    }
    // Removing the last name erases the entry and its subscriptions, so watchedWindowCount falls.
    if (it->second.notifications.empty()) {
        core_->windows.erase(it);
    }
    return kAXErrorSuccess;
}

// Only flips the flag deliver checks; while detached, bounds and minimised state keep being
// tracked, so no stale change is reported after attaching.
void X11AXObserver::attachToMainRunLoop() {
    core_->attached = true;
}

void X11AXObserver::detachFromMainRunLoop() {
    core_->attached = false;
}

}  // namespace tovalo::x11
