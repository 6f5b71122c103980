/*
 * Runs screen capture on its own thread with its own X connection. start requires Composite and
 * DAMAGE, probes MIT-SHM descriptor passing and XFixes regions, and launches the thread; other
 * threads hand work in through post, which queues a command under the mutex and writes the
 * eventfd. The loop routes X events to capture targets by window or damage object, runs queued
 * commands, fires local timers and sleeps in ppoll on the eventfd and, unless pacing lets events
 * wait, the X socket. Sessions live in a table keyed by increasing ids; shutdown or a lost
 * connection ends them all with a NoCaptureSource error.
 */
#include "platform/x11/x11_capture_engine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <vector>

#include "base/debug_log.h"
#include "platform/x11/x11_capture_errors.h"
#include "platform/x11/x11_capture_session.h"
#include "platform/x11/x11_capture_target.h"

namespace tovalo::x11 {
namespace {

// Composite 0.2 names window pixmaps; DAMAGE 1.1 is the version the server speaks.
bool hasComposite(Connection& connection) {
    Reply<xcb_composite_query_version_reply_t> reply(xcb_composite_query_version_reply(
        connection.get(), xcb_composite_query_version(connection.get(), 0, 4), nullptr));
    // Asks for 0.4 and accepts the server's answer if it is at least 0.2: 0.4 or 1.0 pass, 0.1
    // does not.
    return reply && (reply->major_version > 0 || reply->minor_version >= 2);
}

bool hasDamage(Connection& connection) {
    // The server refuses DAMAGE requests from a client that did not ask for a version first.
    Reply<xcb_damage_query_version_reply_t> reply(xcb_damage_query_version_reply(
        connection.get(), xcb_damage_query_version(connection.get(), 1, 1), nullptr));
    // Any reply means the handshake happened; the version in it is not checked.
    return reply != nullptr;
}

// Regions (what changed in a window, read back) need XFixes 2; the server refuses XFixes
// requests from a client that did not ask for a version first.
bool hasRegions(Connection& connection) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection.get(), &xcb_xfixes_id);
    // Presence comes from xcb's cached extension data, so an absent extension costs no version
    // request.
    if (!extension || !extension->present) {
        return false;
    }
    Reply<xcb_xfixes_query_version_reply_t> reply(xcb_xfixes_query_version_reply(
        connection.get(), xcb_xfixes_query_version(connection.get(), 5, 0), nullptr));
    return reply && reply->major_version >= 2;
}

// Memory passed as a descriptor needs MIT-SHM 1.2.
bool hasShmDescriptors(Connection& connection) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection.get(), &xcb_shm_id);
    if (!extension || !extension->present) {
        return false;
    }
    Reply<xcb_shm_query_version_reply_t> reply(xcb_shm_query_version_reply(
        connection.get(), xcb_shm_query_version(connection.get()), nullptr));
    // Example: 1.1 fails, 1.2 and 2.0 pass.
    return reply &&
           (reply->major_version > 1 || (reply->major_version == 1 && reply->minor_version >= 2));
}

// ppoll()'s time-out until `deadline`, to the nanosecond: pacing at 60 fps needs 16.7 ms, and
// a wait rounded to whole milliseconds would take a frame every 17 ms and skip a source repaint
// now and then. At most a minute (the loop then simply waits again).
timespec pollTimeoutUntil(TimePoint deadline, TimePoint now) {
    // Example: a deadline 16.7 ms ahead gives 16,700,000 ns, so {0 s, 16,700,000 ns}; a deadline
    // already past clamps to zero and ppoll returns at once; one ten minutes ahead is cut to 60 s.
    const auto wait = std::clamp<std::int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count(), 0,
        std::int64_t{60} * 1'000'000'000);
    return timespec{static_cast<time_t>(wait / 1'000'000'000),
                    static_cast<long>(wait % 1'000'000'000)};
}

}  // namespace

std::shared_ptr<CaptureEngine> CaptureEngine::start(const std::string& displayName,
                                                    std::shared_ptr<DispatchRuntime> runtime,
                                                    Error* error, FrameDelivery delivery) {
    auto connection = Connection::open(displayName, error);
    if (!connection) {
        return nullptr;
    }
    // Both extensions must be present before their versions are asked; DAMAGE's first_event is
    // kept so dispatch can tell its events from core ones.
    const xcb_query_extension_reply_t* damage =
        xcb_get_extension_data(connection->get(), &xcb_damage_id);
    const xcb_query_extension_reply_t* composite =
        xcb_get_extension_data(connection->get(), &xcb_composite_id);
    if (!damage || !damage->present || !composite || !composite->present ||
        !hasComposite(*connection) || !hasDamage(*connection)) {
        if (error) {
            *error = captureError(kCaptureErrorNoCaptureSource,
                                  "The X server lacks the Composite or DAMAGE extension.");
        }
        return nullptr;
    }
    const bool shm = hasShmDescriptors(*connection);
    const bool regions = hasRegions(*connection);
    // Non-blocking, so draining it in run never blocks and a write to a full counter fails instead
    // of waiting.
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        if (error) {
            *error = Error{kX11ErrorDomain, errno, "eventfd failed"};
        }
        return nullptr;
    }
    std::shared_ptr<CaptureEngine> engine(
        new CaptureEngine(std::move(connection), std::move(runtime), wakeFd, damage->first_event,
                          shm, regions, delivery));
    // The thread keeps the engine alive until it has finished.
    engine->thread_ = std::thread([engine] { engine->run(); });
    return engine;
}

// waitsOnRealClock_ is true only for a SystemClock, the one clock the loop's own ppoll can act as
// a timer for; with any other clock, timers go through the runtime's executor and pacing never
// lets events wait.
CaptureEngine::CaptureEngine(std::shared_ptr<Connection> connection,
                             std::shared_ptr<DispatchRuntime> runtime, int wakeFd,
                             std::uint8_t damageEventBase, bool canShareMemory, bool canReadChanges,
                             FrameDelivery delivery)
    : connection_(std::move(connection)),
      windows_(connection_),
      runtime_(std::move(runtime)),
      wakeFd_(wakeFd),
      damageEventBase_(damageEventBase),
      canShareMemory_(canShareMemory),
      canReadChanges_(canReadChanges),
      delivery_(delivery),
      waitsOnRealClock_(dynamic_cast<const SystemClock*>(&runtime_->clock()) != nullptr) {}

CaptureEngine::~CaptureEngine() {
    if (thread_.joinable()) {
        // Only reachable when the last owner let go on the service thread itself.
        thread_.detach();
    }
    close(wakeFd_);
}

// Before run stores its id, the stored default id matches no thread, so this is false everywhere.
bool CaptureEngine::isServiceThread() const {
    return threadId_.load() == std::this_thread::get_id();
}

void CaptureEngine::wake() {
    const std::uint64_t one = 1;
    // A full counter already wakes the thread, so a failed write loses nothing.
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

// Once closed, the command runs at once on the caller's thread with false, so anyone waiting on
// it, such as waitUntilIdle, still gets an answer. Queuing happens under the same lock as closing,
// so every queued command is taken by the loop's final drain.
void CaptureEngine::post(Command command) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            commands_.push_back(std::move(command));
            wake();
            return;
        }
    }
    command(false);
}

// Repeated calls return at once. Joining waits for the loop to end all sessions; on the service
// thread itself there is no join, since a thread cannot join itself, and the loop stops after the
// current step.
void CaptureEngine::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        wake();
    }
    if (thread_.joinable() && !isServiceThread()) {
        thread_.join();
    }
}

void CaptureEngine::waitUntilIdle() {
    // The caller blocks on the future until the command has run, on the service thread or, once
    // closed, in post itself.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    post([this, done](bool onServiceThread) {
        if (onServiceThread && !connectionLost_) {
            // The reply comes after every event the server sent before it.
            Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(
                connection_->get(), xcb_get_input_focus(connection_->get()), nullptr));
            // Handles only events already read, those the round trip pulled in, without reading
            // the socket for newer ones.
            dispatchQueuedEvents();
        }
        done->set_value();
    });
    future.wait();
}

// Each turn dispatches events, stops if closed, runs commands (then loops again without sleeping,
// since a command may have produced events or timers), fires due timers, and sleeps until a wake,
// an X event or the next deadline.
void CaptureEngine::run() {
    threadId_.store(std::this_thread::get_id());
    const int xcbFd = connection_->fileDescriptor();
    for (;;) {
        dispatchEvents();
        bool closing = false;
        {
            std::lock_guard lock(mutex_);
            closing = closed_;
        }
        if (closing) {
            break;
        }
        if (runCommands()) {
            continue;
        }
        std::optional<TimePoint> wakeAt = fireLocalTimers();
        // While every stream has just taken a frame, X events (in practice the next damage
        // report) can wait until one may take the next: read then, they cost no wake-up of
        // their own. Commands are still taken at once.
        bool listen = !connectionLost_;
        if (const auto quiet = eventsCanWaitUntil()) {
            wakeAt = wakeAt ? std::min(*wakeAt, *quiet) : *quiet;
            listen = false;
        }
        // Requests sent without waiting for a reply (damage subtracts) leave now.
        connection_->flush();
        // The eventfd is first so that a count of 1 leaves out only the X socket.
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {xcbFd, POLLIN, 0}};
        const nfds_t count = listen ? 2 : 1;
        // Without a deadline ppoll gets a null time-out and waits until something arrives.
        const timespec timeout = wakeAt ? pollTimeoutUntil(*wakeAt, runtime_->now()) : timespec{};
        // EINTR just goes round the loop; any other ppoll failure ends the service.
        if (ppoll(fds, count, wakeAt ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t counter = 0;
            // Drains the counter so the next ppoll blocks again; the value is unused.
            [[maybe_unused]] const auto bytes = read(wakeFd_, &counter, sizeof counter);
        }
    }
    // New commands now run in place; the ones already queued still get the service.
    runCommands();
    // Sessions end before timers and targets are dropped; the final flush sends any requests their
    // teardown queued.
    endEverything("The capture service ended.");
    localTimers_.clear();
    targets_.clear();
    connection_->flush();
}

bool CaptureEngine::runCommands() {
    // Swaps the whole queue out under the lock and runs it with the lock released, so a command
    // may call post; those land in the next batch. True when any ran, which makes run loop again
    // before sleeping.
    std::deque<Command> commands;
    {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
    }
    for (auto& command : commands) {
        command(true);
    }
    return !commands.empty();
}

void CaptureEngine::dispatchEvents() {
    if (connectionLost_) {
        return;
    }
    // xcb_poll_for_event reads the socket without blocking and returns null once nothing is left.
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_->get())}) {
        dispatch(event.get());
    }
    // A broken connection is handled once: later calls return early, no new target can be opened,
    // and every session ends with the lost-connection reason.
    if (connection_->hasFailed()) {
        connectionLost_ = true;
        endEverything("The connection to the X server was lost.");
    }
}

void CaptureEngine::dispatchQueuedEvents() {
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_->get())}) {
        dispatch(event.get());
    }
}

void CaptureEngine::dispatch(const xcb_generic_event_t* event) {
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == 0) {
        // Errors of unchecked requests, e.g. a damage subtract racing with the window's end;
        // the structure events that follow tell what happened.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        TOVALO_DEBUG_LOG("X11Capture", "X error",
                         {{"code", static_cast<std::int64_t>(error->error_code)},
                          {"major", static_cast<std::int64_t>(error->major_code)},
                          {"resource", static_cast<std::int64_t>(error->resource_id)}});
        return;
    }
    // DAMAGE events carry a type offset by the extension's first_event; they are routed by damage
    // object, and one without a route is dropped.
    if (type == damageEventBase_ + XCB_DAMAGE_NOTIFY) {
        const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        if (auto found = damageRoutes_.find(damage->damage); found != damageRoutes_.end()) {
            found->second->handleEvent(event);
        }
        return;
    }
    // Structure events are routed by their `event` field, the window the selection was made on;
    // property events name only one window.
    xcb_window_t window = XCB_NONE;
    switch (type) {
        case XCB_DESTROY_NOTIFY:
            window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->event;
            break;
        case XCB_UNMAP_NOTIFY:
            window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->event;
            break;
        case XCB_MAP_NOTIFY:
            window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->event;
            break;
        case XCB_CONFIGURE_NOTIFY:
            window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->event;
            break;
        case XCB_REPARENT_NOTIFY:
            window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->event;
            break;
        case XCB_PROPERTY_NOTIFY:
            window = reinterpret_cast<const xcb_property_notify_event_t*>(event)->window;
            break;
        default:
            return;
    }
    // Events for a window without a route are dropped.
    if (auto found = windowRoutes_.find(window); found != windowRoutes_.end()) {
        found->second->handleEvent(event);
    }
}

// Targets are shared per window while anyone holds them: a live one is returned, an expired or
// gone one is replaced by a newly opened target.
std::shared_ptr<CaptureTarget> CaptureEngine::target(xcb_window_t window, Error* error) {
    if (auto found = targets_.find(window); found != targets_.end()) {
        if (auto existing = found->second.lock(); existing && !existing->isGone()) {
            return existing;
        }
    }
    if (connectionLost_) {
        if (error) {
            *error = captureError(kCaptureErrorNoCaptureSource,
                                  "The connection to the X server was lost.");
        }
        return nullptr;
    }
    auto created = CaptureTarget::open(*this, window, error);
    if (created) {
        // Expired entries are pruned only when a new target is added, which keeps the map from
        // growing with closed windows.
        std::erase_if(targets_, [](const auto& entry) { return entry.second.expired(); });
        targets_[window] = created;
    }
    return created;
}

void CaptureEngine::watchWindow(xcb_window_t window, CaptureTarget* target) {
    windowRoutes_[window] = target;
}

// Removes the route only if it still points at this target, so an older target's teardown cannot
// remove the route a newer target of the same window set up.
void CaptureEngine::unwatchWindow(xcb_window_t window, CaptureTarget* target) {
    if (auto found = windowRoutes_.find(window);
        found != windowRoutes_.end() && found->second == target) {
        windowRoutes_.erase(found);
    }
}

void CaptureEngine::watchDamage(xcb_damage_damage_t damage, CaptureTarget* target) {
    // One target per damage object; a later call replaces the earlier one.
    damageRoutes_[damage] = target;
}

void CaptureEngine::unwatchDamage(xcb_damage_damage_t damage) {
    damageRoutes_.erase(damage);
}

CaptureEngine::SessionID CaptureEngine::addSession(std::unique_ptr<CaptureSession> session) {
    // Ids come from a counter that only increases, so an ended session's id does not name a later
    // session.
    const SessionID id = nextSessionID_++;
    sessions_.emplace(id, std::move(session));
    return id;
}

CaptureSession* CaptureEngine::session(SessionID id) const {
    auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : found->second.get();
}

void CaptureEngine::endSession(SessionID id) {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) {
        return;
    }
    // Out of the table first: the session's teardown may reach back into the engine.
    auto session = std::move(found->second);
    sessions_.erase(found);
    session.reset();
}

void CaptureEngine::endEverything(const std::string& reason) {
    // The table is moved out before any session ends, so a session reaching back into the engine
    // during end() finds no table being iterated; clear() then leaves the moved-from map surely
    // empty.
    auto sessions = std::move(sessions_);
    sessions_.clear();
    const Error error = captureError(kCaptureErrorNoCaptureSource, reason);
    for (auto& [id, session] : sessions) {
        session->end(error);
    }
    sessions.clear();
}

// On the service thread with a real clock the task goes into the local timer list the loop fires
// itself; otherwise the runtime's executor fires at the deadline and posts the task to the service
// thread. Either way the task runs only on the service thread and not after the handle is
// cancelled.
TaskHandle CaptureEngine::scheduleAfter(Duration delay, std::function<void()> task) {
    CancellationToken token;
    const TimePoint deadline = runtime_->now() + delay;
    if (waitsOnRealClock_ && isServiceThread()) {
        // On real time the service thread's own wait is the timer: pacing fires up to 60 times
        // a second per stream, and a timer thread would add two wake-ups each time.
        localTimers_.emplace(deadline, LocalTimer{token, std::move(task)});
        return TaskHandle(token);
    }
    // Weak, so a pending timer does not keep the engine alive; if the engine is gone the task is
    // dropped.
    std::weak_ptr<CaptureEngine> weak = weak_from_this();
    runtime_->executor().scheduleAt(deadline, Duration::zero(),
                                    [weak, token, task = std::move(task)] {
                                        if (token.isCancelled()) {
                                            return;
                                        }
                                        if (auto engine = weak.lock()) {
                                            // The token is checked again on the service thread,
                                            // since a cancellation can fall between firing and
                                            // running; once the engine is closed, post runs this
                                            // with false and the task is skipped.
                                            engine->post([token, task](bool onServiceThread) {
                                                if (onServiceThread && !token.isCancelled()) {
                                                    task();
                                                }
                                            });
                                        }
                                    });
    return TaskHandle(token);
}

// The earliest time every session is paced until, or nullopt when any session is unpaced, there
// are no sessions, or the clock is not real. Example: sessions paced until now+5 ms and now+12 ms
// give now+5 ms, when X events are read again.
std::optional<TimePoint> CaptureEngine::eventsCanWaitUntil() const {
    if (!waitsOnRealClock_ || sessions_.empty()) {
        return std::nullopt;
    }
    std::optional<TimePoint> earliest;
    for (const auto& [id, session] : sessions_) {
        const auto until = session->pacedUntil();
        if (!until) {
            return std::nullopt;
        }
        earliest = earliest ? std::min(*earliest, *until) : *until;
    }
    return earliest;
}

// Takes timers from the front while their deadline has come and returns the front deadline once it
// lies ahead, or nullopt when none remain, as ppoll's time-out.
std::optional<TimePoint> CaptureEngine::fireLocalTimers() {
    for (;;) {
        if (localTimers_.empty()) {
            return std::nullopt;
        }
        auto first = localTimers_.begin();
        if (first->first > runtime_->now()) {
            return first->first;
        }
        // Removed before running, so a task that schedules another timer does not disturb the
        // entry being run; cancelled timers are dropped without running.
        LocalTimer timer = std::move(first->second);
        localTimers_.erase(first);
        if (!timer.token.isCancelled()) {
            timer.task();
        }
    }
}

}  // namespace tovalo::x11
