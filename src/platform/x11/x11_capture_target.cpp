/*
 * Follows one client window on the X server for the capture sessions listening to it. open builds
 * a target and attaches: it selects events on the client and its top-level frame, redirects the
 * frame off-screen, creates a DAMAGE object and names the frame's pixmap. The engine routes events
 * to handleEvent, which tracks mapping, size, frame extents and WM_STATE. It renames the pixmap
 * when the picture changes shape, then tells listeners the picture changed or declares the window
 * gone. Sessions call takeChanges as they take a picture, and it subtracts the damage so later
 * drawing is reported again. detach undoes attach's server-side steps and runs on failure, on
 * reparent, on loss and in the destructor.
 */
#include "platform/x11/x11_capture_target.h"

#include <xcb/composite.h>

#include <algorithm>
#include <string>

#include "base/debug_log.h"
#include "platform/x11/x11_capture_engine.h"
#include "platform/x11/x11_capture_errors.h"

namespace tovalo::x11 {
namespace {

// WM_STATE values as the ICCCM defines them; the unmap and property handlers compare readWmState
// against these two only.
constexpr std::uint32_t kWithdrawnState = 0;
constexpr std::uint32_t kIconicState = 3;

}  // namespace

// The constructor is private, so plain new is used; a failed attach has already run detach, so the
// dropped target leaves no redirect, damage object or event selection behind.
std::shared_ptr<CaptureTarget> CaptureTarget::open(CaptureEngine& engine, xcb_window_t client,
                                                   Error* error) {
    std::shared_ptr<CaptureTarget> target(new CaptureTarget(engine, client));
    if (!target->attach(error)) {
        return nullptr;
    }
    return target;
}

CaptureTarget::CaptureTarget(CaptureEngine& engine, xcb_window_t client)
    : engine_(engine), client_(client) {}

CaptureTarget::~CaptureTarget() {
    detach();
}

void CaptureTarget::addListener(Listener* listener) {
    listeners_.push_back(listener);
}

// Removal during a notification is allowed: every notifying loop walks a copy of the list and
// checks membership again before each call.
void CaptureTarget::removeListener(Listener* listener) {
    std::erase(listeners_, listener);
}

// Both the client and its frame must be mapped, because an unmapped window's named pixmap keeps
// showing its last contents.
bool CaptureTarget::isReadable() const {
    return !gone_ && pixmap_ && clientMapped_ && frameMapped_;
}

// The fail lambda fills `error` from the protocol error when there is one, then detaches, so each
// early return leaves nothing half set up. redirected_ and damage_ hold a value only after their
// step succeeded, so detach undoes exactly what was done.
bool CaptureTarget::attach(Error* error) {
    Connection& connection = engine_.connection();
    auto fail = [&](const std::string& what, const std::optional<ProtocolError>& protocol) {
        if (error) {
            *error =
                captureError(kCaptureErrorNoCaptureSource,
                             protocol ? protocol->toError(what).description : what + " failed");
        }
        detach();
        return false;
    };
    // Events first, so no change between the reads below and now goes unnoticed.
    const std::uint32_t clientMask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (auto protocol = connection.check(xcb_change_window_attributes_checked(
            connection.get(), client_, XCB_CW_EVENT_MASK, &clientMask))) {
        return fail("Selecting the window's events", protocol);
    }
    // Registered right after the selection, so events about the client reach this target while the
    // reads below are still in flight.
    engine_.watchWindow(client_, this);
    Reply<xcb_get_window_attributes_reply_t> clientAttributes(xcb_get_window_attributes_reply(
        connection.get(), xcb_get_window_attributes(connection.get(), client_), nullptr));
    if (!clientAttributes) {
        return fail("Reading the window", std::nullopt);
    }
    // Viewable and unviewable both count as mapped here; renamePixmap later finds out whether the
    // pixmap can actually be named.
    clientMapped_ = clientAttributes->map_state != XCB_MAP_STATE_UNMAPPED;
    const ClientWindowReader& windows = engine_.windows();
    const auto frame = windows.frameOf(client_);
    if (!frame) {
        return fail("Finding the window's frame", std::nullopt);
    }
    // frameOf gives the child of the root that holds the client, or the client itself when no
    // window manager reparented it.
    frame_ = *frame;
    frameExtents_ = windows.frameExtents(client_);
    // Only a reparented client has a separate frame to watch; an unmanaged client is its own
    // frame, and its attributes were read already.
    if (frame_ != client_) {
        const std::uint32_t frameMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (auto protocol = connection.check(xcb_change_window_attributes_checked(
                connection.get(), frame_, XCB_CW_EVENT_MASK, &frameMask))) {
            return fail("Selecting the frame's events", protocol);
        }
        engine_.watchWindow(frame_, this);
        Reply<xcb_get_window_attributes_reply_t> frameAttributes(xcb_get_window_attributes_reply(
            connection.get(), xcb_get_window_attributes(connection.get(), frame_), nullptr));
        if (!frameAttributes) {
            return fail("Reading the window's frame", std::nullopt);
        }
        frameMapped_ = frameAttributes->map_state != XCB_MAP_STATE_UNMAPPED;
        // The visual is kept for the NamedPixmap that renamePixmap builds.
        frameVisual_ = frameAttributes->visual;
    } else {
        frameMapped_ = clientMapped_;
        frameVisual_ = clientAttributes->visual;
    }
    // With automatic redirection the server keeps drawing the window on screen while its contents
    // live in an off-screen pixmap that can be named.
    if (auto protocol = connection.check(xcb_composite_redirect_window_checked(
            connection.get(), frame_, XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
        return fail("Redirecting the window", protocol);
    }
    redirected_ = true;
    damage_ = xcb_generate_id(connection.get());
    if (auto protocol = connection.check(xcb_damage_create_checked(
            connection.get(), damage_, frame_, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY))) {
        damage_ = XCB_NONE;
        return fail("Watching the window's changes", protocol);
    }
    engine_.watchDamage(damage_, this);
    // Without region reading changes_ stays XCB_NONE, the subtraction discards the damage, and
    // takeChanges reports every change as unknown.
    if (engine_.canReadChanges()) {
        changes_ = xcb_generate_id(connection.get());
        xcb_xfixes_create_region(connection.get(), changes_, 0, nullptr);
    }
    // Named last because only a redirected window has a pixmap to name; the window may still end
    // up with none when it is unmapped.
    renamePixmap();
    return true;
}

// Guards on damage_, changes_ and redirected_ let this run after a partial attach, or a second
// time, without repeating those steps. The event masks are cleared on the client and, when
// distinct, the frame on every call.
void CaptureTarget::detach() {
    Connection& connection = engine_.connection();
    freePixmap();
    // The server may already have dropped these with the window: errors are expected and
    // taken here rather than left to arrive as events.
    if (damage_ != XCB_NONE) {
        engine_.unwatchDamage(damage_);
        connection.check(xcb_damage_destroy_checked(connection.get(), damage_));
        damage_ = XCB_NONE;
    }
    if (changes_ != XCB_NONE) {
        xcb_xfixes_destroy_region(connection.get(), changes_);
        changes_ = XCB_NONE;
    }
    if (redirected_) {
        connection.check(xcb_composite_unredirect_window_checked(connection.get(), frame_,
                                                                 XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        redirected_ = false;
    }
    const std::uint32_t noEvents = XCB_EVENT_MASK_NO_EVENT;
    for (const xcb_window_t window :
         {client_, frame_ != client_ ? frame_ : xcb_window_t{XCB_NONE}}) {
        if (window == XCB_NONE) {
            continue;
        }
        engine_.unwatchWindow(window, this);
        connection.check(xcb_change_window_attributes_checked(connection.get(), window,
                                                              XCB_CW_EVENT_MASK, &noEvents));
    }
    // Cleared so renamePixmap names nothing until attach finds the frame again, and so events no
    // longer match the old frame.
    frame_ = XCB_NONE;
}

// When no damage arrived since the last take, listeners get known true with no areas, meaning
// nothing changed. Otherwise the pending flag is cleared first and the damage is moved into
// changes_ and read back.
void CaptureTarget::takeChanges() {
    std::vector<PixelArea> areas;
    bool known = true;
    if (damagePending_ && damage_ != XCB_NONE) {
        damagePending_ = false;
        xcb_connection_t* connection = engine_.connection().get();
        // Anything drawn from here on is reported again.
        xcb_damage_subtract(connection, damage_, XCB_NONE, changes_);
        // False without the region or when the fetch fails; listeners must then assume everything
        // changed.
        known = changes_ != XCB_NONE && readChanges(areas);
    }
    // Walks a copy and checks membership before each call, so a listener may remove itself or
    // another listener from inside changesTaken.
    auto listeners = listeners_;
    for (Listener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
            listener->changesTaken(known, areas);
        }
    }
}

bool CaptureTarget::readChanges(std::vector<PixelArea>& areas) {
    // The round trip also means the subtraction is done before any frame made now is drawn,
    // whichever connection draws it.
    xcb_connection_t* connection = engine_.connection().get();
    Reply<xcb_xfixes_fetch_region_reply_t> region(xcb_xfixes_fetch_region_reply(
        connection, xcb_xfixes_fetch_region(connection, changes_), nullptr));
    if (!region) {
        return false;
    }
    // Damage is in the window's coordinates, which start inside its border; the pixmap holds
    // the border too.
    const auto border = static_cast<std::int32_t>(frameBorder_);
    const xcb_rectangle_t* rectangles = xcb_xfixes_fetch_region_rectangles(region.get());
    const int count = xcb_xfixes_fetch_region_rectangles_length(region.get());
    areas.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        // For example, with a 2-pixel border, damage at (0, 0) sized 10×5 becomes the area at (2,
        // 2) sized 10×5 in the pixmap.
        areas.push_back(PixelArea{rectangles[i].x + border, rectangles[i].y + border,
                                  rectangles[i].width, rectangles[i].height});
    }
    return true;
}

void CaptureTarget::freePixmap() {
    // Freed on the server once no frame holds it any more.
    pixmap_.reset();
    // No pixmap means an empty visible area.
    visibleArea_ = {};
}

// For example, a 1000×800 pixmap with a 1-pixel border gives (1, 1) sized 998×798, which is then
// shrunk by the client's frame extents. Returns false when the result equals the previous area, so
// callers notify only on a real change.
bool CaptureTarget::updateVisibleArea() {
    PixelArea area;
    if (pixmap_) {
        // The X border around the frame is not part of the window's bounds either.
        const double border = frameBorder_;
        const Rect visible = ClientWindowReader::insetByFrameExtents(
            Rect(border, border, pixmap_->width() - 2 * border, pixmap_->height() - 2 * border),
            frameExtents_);
        area = PixelArea{static_cast<std::int32_t>(visible.origin.x),
                         static_cast<std::int32_t>(visible.origin.y),
                         static_cast<std::int32_t>(visible.size.width),
                         static_cast<std::int32_t>(visible.size.height)};
    }
    if (area == visibleArea_) {
        return false;
    }
    visibleArea_ = area;
    return true;
}

void CaptureTarget::renamePixmap() {
    // Freeing first means every early return below leaves the target without a pixmap, so
    // isReadable is false until a later rename succeeds.
    freePixmap();
    if (gone_ || !clientMapped_ || !frameMapped_ || frame_ == XCB_NONE) {
        return;
    }
    Connection& connection = engine_.connection();
    const xcb_pixmap_t pixmap = xcb_generate_id(connection.get());
    // Fails while the frame is not viewable (an ancestor unmapped); a later map renames it.
    if (connection.check(
            xcb_composite_name_window_pixmap_checked(connection.get(), frame_, pixmap))) {
        return;
    }
    // The frame's geometry is requested before the pixmap's and both replies are awaited
    // afterwards, so the two round trips overlap.
    auto frameCookie = xcb_get_geometry(connection.get(), frame_);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        connection.get(), xcb_get_geometry(connection.get(), pixmap), nullptr));
    Reply<xcb_get_geometry_reply_t> frameGeometry(
        xcb_get_geometry_reply(connection.get(), frameCookie, nullptr));
    // Frames are 32 bits per pixel; other depths are not captured.
    if (!geometry || !frameGeometry || (geometry->depth != 24 && geometry->depth != 32)) {
        xcb_free_pixmap(connection.get(), pixmap);
        return;
    }
    pixmap_ =
        std::make_shared<const NamedPixmap>(engine_.sharedConnection(), pixmap, geometry->width,
                                            geometry->height, geometry->depth, frameVisual_);
    // The pixmap's size includes this border on both sides, which the configure handler relies on
    // when it compares sizes.
    frameBorder_ = frameGeometry->border_width;
    updateVisibleArea();
}

// Asks for two 32-bit units and returns only the first (the state). Returns nullopt when the
// property is absent, not 32-bit, or shorter than one unit.
std::optional<std::uint32_t> CaptureTarget::readWmState() {
    Connection& connection = engine_.connection();
    const xcb_atom_t wmState = connection.atom("WM_STATE");
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection.get(),
        xcb_get_property(connection.get(), 0, client_, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
        nullptr));
    if (!reply || reply->type == XCB_NONE || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// gone_ makes this run once: it detaches, then tells each listener that is still registered.
void CaptureTarget::becomeGone(const std::string& reason) {
    if (gone_) {
        return;
    }
    gone_ = true;
    TOVALO_DEBUG_LOG("X11Capture", "source gone",
                     {{"window_id", static_cast<std::int64_t>(client_)}, {"reason", reason}});
    detach();
    const Error error = captureError(kCaptureErrorNoCaptureSource, reason);
    auto listeners = listeners_;
    for (Listener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
            listener->targetGone(error);
        }
    }
}

// Checks gone_ before each call, so once a listener's callback has made the target gone, the
// remaining listeners are not told of a change.
void CaptureTarget::notifyChanged() {
    auto listeners = listeners_;
    for (Listener* listener : listeners) {
        if (gone_) {
            return;
        }
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
            listener->targetChanged();
        }
    }
}

// Events are ignored once gone. The mask drops the high bit the server sets on events sent by
// another client, so those are handled like real ones.
void CaptureTarget::handleEvent(const xcb_generic_event_t* event) {
    if (gone_) {
        return;
    }
    Connection& connection = engine_.connection();
    switch (event->response_type & 0x7f) {
        case XCB_DESTROY_NOTIFY: {
            const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (destroy->window == client_) {
                becomeGone("The captured window was closed.");
            } else if (destroy->window == frame_) {
                // The window manager tears the frame down when it lets the window go.
                becomeGone("The captured window was withdrawn.");
            }
            return;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            if (unmap->window == frame_) {
                frameMapped_ = false;
            }
            // An unmap of the frame alone only drops the pixmap; the client's fate is decided by
            // its own unmap or later by WM_STATE.
            if (unmap->window != client_) {
                freePixmap();
                return;
            }
            clientMapped_ = false;
            freePixmap();
            // Minimised or moved to another desktop: iconic, and the stream waits. Withdrawn:
            // the window manager clears the state or lets the window go; without a window
            // manager an unmap that is not iconic is the withdrawal itself.
            const auto state = readWmState();
            // Iconic keeps the target and state 0 ends it. For no state or normal state, the
            // target ends only when no window manager frames the client: for example, state 1 with
            // frame_ == client_ gives gone.
            if (state != kIconicState && (state == kWithdrawnState || frame_ == client_)) {
                becomeGone("The captured window was withdrawn.");
            }
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->window == client_) {
                clientMapped_ = true;
            }
            if (map->window == frame_) {
                frameMapped_ = true;
            }
            // Renamed on any map, since a pixmap can be named only while the frame is viewable;
            // listeners hear only once both windows are mapped and naming succeeded.
            renamePixmap();
            if (isReadable()) {
                notifyChanged();
            }
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->window != frame_) {
                return;
            }
            // For example, a frame sized 800×600 with a border of 2 gives 804×604, matching the
            // pixmap's border-inclusive size; a move without a resize keeps the pixmap and
            // notifies nothing.
            const std::uint32_t width = configure->width + 2u * configure->border_width;
            const std::uint32_t height = configure->height + 2u * configure->border_width;
            if (!pixmap_ || width != pixmap_->width() || height != pixmap_->height()) {
                renamePixmap();
                if (isReadable()) {
                    notifyChanged();
                }
            }
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            // Reparents of other windows, and a reparent into the current frame, need nothing.
            if (reparent->window != client_ || reparent->parent == frame_) {
                return;
            }
            // An unmapped client being reparented away is the window manager letting it go.
            if (!clientMapped_) {
                becomeGone("The captured window was withdrawn.");
                return;
            }
            // A window manager started or quit: follow the new top-level window.
            detach();
            Error error;
            // A failed attach has already detached, so becomeGone only marks the target and
            // reports.
            if (!attach(&error)) {
                becomeGone(error.description);
                return;
            }
            if (isReadable()) {
                notifyChanged();
            }
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window != client_) {
                return;
            }
            if (property->atom == connection.atom("_GTK_FRAME_EXTENTS")) {
                // The client grew or dropped its shadow (maximised, tiled): show what it shows.
                frameExtents_ = engine_.windows().frameExtents(client_);
                if (updateVisibleArea() && isReadable()) {
                    notifyChanged();
                }
                return;
            }
            // WM_STATE matters only while the client is unmapped; a mapped window is not withdrawn
            // whatever its state says.
            if (property->atom != connection.atom("WM_STATE") || clientMapped_) {
                return;
            }
            // A deleted property needs no read. A missing or withdrawn state ends the target,
            // while an iconic or normal one keeps it waiting for a map.
            const auto state = property->state == XCB_PROPERTY_DELETE
                                   ? std::optional<std::uint32_t>()
                                   : readWmState();
            if (!state || state == kWithdrawnState) {
                becomeGone("The captured window was withdrawn.");
            }
            return;
        }
        default:
            // Report level non-empty: no further report until the picture is taken and the
            // damage subtracted, so a source drawing in many small steps costs one event per
            // frame rather than one per step.
            damagePending_ = true;
            if (isReadable()) {
                notifyChanged();
            }
            return;
    }
}

}  // namespace tovalo::x11
