/*
 * Drives one stream's capture of one client window on the engine's service thread. A session
 * shares a CaptureTarget with the other sessions of that window and hears through listener calls
 * when it changed, went away or lost its pending changes to another session. requestFrame marks
 * the session dirty and schedule decides whether to capture now, wait for the pace timer, or wait
 * for a pool buffer. capture hands over the server-side picture or reads pixels into a buffer,
 * directly or through a scratch segment and scaling, then rechecks queued events before delivering
 * and scheduling again.
 */
#include "platform/x11/x11_capture_session.h"

#include <xcb/shm.h>

#include <algorithm>
#include <utility>

#include "platform/x11/x11_frame_image.h"
#include "platform/x11/x11_frame_scaler.h"
#include "platform/x11/x11_image_read.h"
#include "platform/x11/x11_surface_frame.h"
#include "platform/x11/x11_thumbnail_scaler.h"

namespace tovalo::x11 {

std::unique_ptr<CaptureSession> CaptureSession::create(CaptureEngine& engine, WindowID window,
                                                       const SCStreamConfiguration& configuration,
                                                       Callbacks callbacks, Error* error) {
    // When the window cannot be tracked, target fills `error` and returns null, and no session is
    // made.
    auto target = engine.target(window, error);
    if (!target) {
        return nullptr;
    }
    return std::unique_ptr<CaptureSession>(
        new CaptureSession(engine, std::move(target), configuration, std::move(callbacks)));
}

CaptureSession::CaptureSession(CaptureEngine& engine, std::shared_ptr<CaptureTarget> target,
                               const SCStreamConfiguration& configuration, Callbacks callbacks)
    : engine_(engine),
      target_(std::move(target)),
      pool_(std::make_shared<FramePool>(engine.sharedConnection(), engine.canShareMemory())),
      starved_(std::make_shared<std::atomic<bool>>(false)),
      configuration_(configuration),
      callbacks_(std::move(callbacks)) {
    // Registering lets the target call targetChanged, targetGone and changesTaken; the destructor
    // unregisters first, so the target stops calling into this session.
    target_->addListener(this);
}

CaptureSession::~CaptureSession() {
    target_->removeListener(this);
    paceTimer_.cancel();
    pool_->close();
}

void CaptureSession::activate(CaptureEngine::SessionID id) {
    id_ = id;
    // A weak pointer lets the hook do nothing once the engine is gone, instead of keeping it
    // alive.
    std::weak_ptr<CaptureEngine> engine = engine_.weak_from_this();
    // A consumer gave a buffer back while capture waited for one: try again.
    pool_->setReturnHook([engine, id, starved = starved_] {
        // Only a return after a failed acquire posts anything: the flag is cleared here, so three
        // buffers coming back while starved lead to one schedule.
        if (!starved->exchange(false)) {
            return;
        }
        if (auto strong = engine.lock()) {
            strong->post([raw = strong.get(), id](bool onServiceThread) {
                if (!onServiceThread) {
                    return;
                }
                // The session is looked up by id, so one that has ended since the buffer came back
                // is skipped.
                if (CaptureSession* session = raw->session(id)) {
                    session->schedule();
                }
            });
        }
    });
}

void CaptureSession::reconfigure(const SCStreamConfiguration& configuration) {
    // Only a size change forces a frame; a new frame interval alone waits for the next change.
    const bool resized = configuration.width != configuration_.width ||
                         configuration.height != configuration_.height;
    configuration_ = configuration;
    if (resized) {
        // The consumer wants the picture at its new size even if nothing else changes.
        requestFrame();
    }
}

void CaptureSession::requestFrame() {
    if (ended_) {
        return;
    }
    // dirty_ stays set until a capture clears it, so a request made while paced or reading is not
    // lost.
    dirty_ = true;
    schedule();
}

void CaptureSession::end(const Error& error) {
    if (ended_) {
        return;
    }
    ended_ = true;
    paceTimer_.cancel();
    if (callbacks_.onEnded) {
        callbacks_.onEnded(error);
    }
}

std::optional<TimePoint> CaptureSession::pacedUntil() const {
    const Duration interval = configuration_.minimumFrameInterval;
    // No pacing before the first frame, after the end, or with a zero interval. With the last
    // frame at 100 ms and an interval of 33 ms this returns 133 ms until the clock reaches it.
    if (ended_ || !lastFrameAt_ || interval <= Duration::zero()) {
        return std::nullopt;
    }
    const TimePoint until = *lastFrameAt_ + interval;
    if (until <= engine_.runtime().now()) {
        return std::nullopt;
    }
    return until;
}

void CaptureSession::targetChanged() {
    requestFrame();
}

void CaptureSession::targetGone(const Error& error) {
    end(error);
}

void CaptureSession::changesTaken(bool known, const std::vector<PixelArea>& areas) {
    // Another session's picture of the same window took these changes from the server; this
    // session's next frame still has to carry them.
    if (!changes_.known) {
        // Once a session's changes are unknown they stay so until its next frame resets changes_.
        return;
    }
    if (!known) {
        changes_.known = false;
        changes_.areas.clear();
        return;
    }
    changes_.areas.insert(changes_.areas.end(), areas.begin(), areas.end());
    // A drawer gains nothing from many small areas over one that holds them all.
    constexpr std::size_t kMostAreas = 16;
    if (changes_.areas.size() > kMostAreas) {
        // Right and bottom are taken before x and y move, so width and height grow from the new
        // origin: bounds {10,10,5,5} with area {0,20,4,4} give {0,10,15,14}.
        PixelArea bounds = changes_.areas.front();
        for (const PixelArea& area : changes_.areas) {
            const std::int32_t right = std::max(bounds.x + bounds.width, area.x + area.width);
            const std::int32_t bottom = std::max(bounds.y + bounds.height, area.y + area.height);
            bounds.x = std::min(bounds.x, area.x);
            bounds.y = std::min(bounds.y, area.y);
            bounds.width = right - bounds.x;
            bounds.height = bottom - bounds.y;
        }
        changes_.areas.assign(1, bounds);
    }
}

void CaptureSession::schedule() {
    // A change while reading is picked up once the read is done.
    if (ended_ || !dirty_ || timerPending_ || capturing_ || !target_->isReadable()) {
        return;
    }
    const TimePoint now = engine_.runtime().now();
    const Duration interval = configuration_.minimumFrameInterval;
    // With an interval of 33 ms, a last frame at 100 ms and now at 120 ms, the timer fires after
    // 13 ms.
    if (interval > Duration::zero() && lastFrameAt_ && now - *lastFrameAt_ < interval) {
        timerPending_ = true;
        paceTimer_ =
            engine_.scheduleAfter(*lastFrameAt_ + interval - now, [engine = &engine_, id = id_] {
                if (CaptureSession* session = engine->session(id)) {
                    session->timerPending_ = false;
                    session->schedule();
                }
            });
        return;
    }
    capture();
}

void CaptureSession::captureSurface() {
    // Nothing is read: the frame is the window's picture on the server. Events already here
    // (the window's end, a resize) still decide whether it may be shown.
    engine_.dispatchQueuedEvents();
    dirty_ = false;
    // The events just handled may have ended the session or made the target unreadable.
    if (ended_ || !target_->isReadable()) {
        return;
    }
    // Taking the target's changes ties them to this frame; other sessions of the window hear of
    // them through changesTaken.
    target_->takeChanges();
    const TimePoint now = engine_.runtime().now();
    lastFrameAt_ = now;
    const std::uint64_t id = engine_.nextFrameID();
    // since holds the previous surface frame's id, and the exchange resets changes_ to known and
    // empty for the next frame: frames 5 then 9 carry since 0 and since 5.
    changes_.since = lastSurfaceID_;
    lastSurfaceID_ = id;
    VideoFrameRef frame =
        std::make_shared<const SurfaceFrame>(target_->namedPixmap(), target_->visibleArea(), now,
                                             id, std::exchange(changes_, {0, true, {}}));
    if (callbacks_.onFrame) {
        callbacks_.onFrame(frame);
    }
    schedule();
}

void CaptureSession::capture() {
    // Thumbnails are small pixels in this process whatever the delivery.
    if (engine_.frameDelivery() == FrameDelivery::serverSurfaces && !configuration_.isThumbnail) {
        captureSurface();
        return;
    }
    // Only what the window shows: a client-side shadow around it is left out.
    const PixelArea area = target_->visibleArea();
    // Negative sizes become 0 and end the capture with no frame; a configured width or height of 0
    // takes the window's own.
    const auto sourceWidth = static_cast<std::uint32_t>(std::max(area.width, 0));
    const auto sourceHeight = static_cast<std::uint32_t>(std::max(area.height, 0));
    const std::uint32_t width = configuration_.width != 0 ? configuration_.width : sourceWidth;
    const std::uint32_t height = configuration_.height != 0 ? configuration_.height : sourceHeight;
    if (sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0) {
        return;
    }
    // Four bytes per pixel: 1280 by 720 asks for 3,686,400 bytes.
    auto buffer = pool_->acquire(static_cast<std::size_t>(width) * height * 4);
    if (!buffer) {
        // All buffers are with consumers; the first one back asks again.
        starved_->store(true);
        return;
    }
    // While capturing_ is set, a requestFrame from events handled during the read only marks
    // dirty_; the schedule after delivery captures it.
    capturing_ = true;
    dirty_ = false;
    const bool scaled = width != sourceWidth || height != sourceHeight;
    // A thumbnail is shrunk on the server when it can be; when that fails the full picture is read
    // and scaled here.
    if (scaled && configuration_.isThumbnail && captureThumbnail(*buffer, area, width, height)) {
        capturing_ = false;
        deliver(std::move(buffer), width, height);
        return;
    }
    const std::size_t sourceBytes = static_cast<std::size_t>(sourceWidth) * sourceHeight * 4;
    // The scratch segment is replaced only when the source size changes; the old one is released
    // before the new one is made.
    if (scaled && (!scratch_ || scratch_->size() != sourceBytes)) {
        scratch_.reset();
        scratch_ = ShmSegment::create(engine_.sharedConnection(), sourceBytes,
                                      engine_.canShareMemory(), nullptr);
    }
    const ShmSegment* into = scaled ? scratch_.get() : buffer.get();
    target_->takeChanges();
    // A scratch segment that could not be made fails the read.
    bool ok = into != nullptr && read(*into, target_->pixmap(), area);
    if (ok) {
        // Events that came before the pixels (the window's end, a resize) decide whether the
        // picture may still be shown: a named pixmap outlives its window.
        engine_.dispatchQueuedEvents();
        // A resize between the read and now discards the pixels, since they no longer match the
        // window.
        ok = !ended_ && target_->isReadable() && target_->visibleArea() == area;
    }
    if (ok && scaled) {
        ok = scalePixels(
            PixelView{scratch_->data(), sourceWidth, sourceHeight,
                      static_cast<std::size_t>(sourceWidth) * 4},
            PixelView{buffer->data(), width, height, static_cast<std::size_t>(width) * 4});
    }
    capturing_ = false;
    // dirty_ was cleared before the read, so this schedule captures again only if a change came in
    // meanwhile.
    if (!ok) {
        pool_->giveBack(std::move(buffer));
        schedule();
        return;
    }
    deliver(std::move(buffer), width, height);
}

void CaptureSession::deliver(std::unique_ptr<ShmSegment> buffer, std::uint32_t width,
                             std::uint32_t height) {
    const TimePoint now = engine_.runtime().now();
    lastFrameAt_ = now;
    VideoFrameRef frame =
        std::make_shared<const FrameImage>(pool_, std::move(buffer), width, height, now);
    if (callbacks_.onFrame) {
        callbacks_.onFrame(frame);
    }
    // Changes that arrived during the capture left dirty_ set; this picks them up, subject to
    // pacing.
    schedule();
}

bool CaptureSession::captureThumbnail(const ShmSegment& into, const PixelArea& area,
                                      std::uint32_t width, std::uint32_t height) {
    if (!thumbnails_) {
        // The scaler is made on the first thumbnail capture and reused afterwards.
        thumbnails_ = std::make_unique<ThumbnailScaler>(engine_.connection().get());
    }
    if (!thumbnails_->prepare(target_->namedPixmap(), width, height)) {
        // No RENDER here: the whole picture is read and shrunk in this process instead.
        return false;
    }
    target_->takeChanges();
    thumbnails_->draw(area);
    const PixelArea thumbnail{0, 0, static_cast<std::int32_t>(width),
                              static_cast<std::int32_t>(height)};
    if (!read(into, thumbnails_->pixmap(), thumbnail)) {
        return false;
    }
    // As for full pictures: a named pixmap outlives its window, so events that came before the
    // pixels decide whether the picture may still be shown.
    engine_.dispatchQueuedEvents();
    return !ended_ && target_->isReadable() && target_->visibleArea() == area;
}

bool CaptureSession::read(const ShmSegment& into, xcb_drawable_t drawable, const PixelArea& area) {
    Connection& connection = engine_.connection();
    const std::size_t bytes =
        static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4;
    // Request sizes are 16-bit, so larger areas, empty areas and too small buffers are refused
    // before anything is sent.
    if (area.width <= 0 || area.height <= 0 || area.width > 0xffff || area.height > 0xffff ||
        into.size() < bytes) {
        return false;
    }
    xcb_generic_error_t* rawError = nullptr;
    // A segment of XCB_NONE means no shared memory; pixels then come back in the reply and are
    // copied into the buffer.
    if (into.segment() != XCB_NONE) {
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            connection.get(),
            xcb_shm_get_image(connection.get(), drawable, static_cast<std::int16_t>(area.x),
                              static_cast<std::int16_t>(area.y),
                              static_cast<std::uint16_t>(area.width),
                              static_cast<std::uint16_t>(area.height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, into.segment(), 0),
            &rawError));
        // Wrapping the error frees it; the read counts only with a reply and no error.
        Reply<xcb_generic_error_t> error(rawError);
        return reply && !error;
    }
    return readZPixmap(connection.get(), drawable, area, into.data());
}

}  // namespace tovalo::x11
