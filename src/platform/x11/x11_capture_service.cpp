/*
 * Backs the X11 capture service with one CaptureEngine. create starts the engine and wraps it;
 * content listing is posted to the engine's service thread so that X state is read there, and each
 * stream is built around the same engine. The destructor shuts the engine down, after which posted
 * commands run in place and this service's content requests answer with an error.
 */
#include "platform/x11/x11_capture_service.h"

#include "platform/x11/x11_capture_content.h"
#include "platform/x11/x11_capture_errors.h"
#include "platform/x11/x11_capture_stream.h"

namespace tovalo::x11 {

std::shared_ptr<X11CaptureService> X11CaptureService::create(
    const std::string& displayName, std::shared_ptr<DispatchRuntime> runtime,
    std::shared_ptr<const DesktopEntryIndex> applications, Error* error, FrameDelivery delivery) {
    auto engine = CaptureEngine::start(displayName, std::move(runtime), error, delivery);
    if (!engine) {
        return nullptr;
    }
    return std::shared_ptr<X11CaptureService>(
        new X11CaptureService(std::move(engine), std::move(applications)));
}

X11CaptureService::X11CaptureService(std::shared_ptr<CaptureEngine> engine,
                                     std::shared_ptr<const DesktopEntryIndex> applications)
    : engine_(std::move(engine)),
      applications_(applications ? std::move(applications) : DesktopEntryIndex::load({})) {}

X11CaptureService::~X11CaptureService() {
    engine_->shutdown();
}

void X11CaptureService::getShareableContent(
    bool excludingDesktopWindows, bool onScreenWindowsOnly,
    std::function<void(ShareableContentResult)> completion) {
    // The index is captured by shared pointer, so the command keeps it alive whether it runs on
    // the service thread or in place.
    engine_->post([engine = engine_.get(), applications = applications_,
                   completion = std::move(completion), excludingDesktopWindows,
                   onScreenWindowsOnly](bool onServiceThread) {
        // A null completion has no one to answer, so nothing is read.
        if (!completion) {
            return;
        }
        // Content is read only on the service thread with a working connection; in place after
        // shutdown, or with a failed connection, the completion gets kCaptureErrorNoCaptureSource
        // instead.
        auto content = onServiceThread && !engine->connection().hasFailed()
                           ? readShareableContent(engine->windows(), *applications,
                                                  excludingDesktopWindows, onScreenWindowsOnly)
                           : std::nullopt;
        if (!content) {
            completion(
                captureError(kCaptureErrorNoCaptureSource, "The capture service has no X server."));
            return;
        }
        completion(std::move(*content));
    });
}

std::shared_ptr<SCStream> X11CaptureService::makeStream(const SCContentFilter& filter,
                                                        const SCStreamConfiguration& configuration,
                                                        std::weak_ptr<SCStreamDelegate> delegate) {
    return std::make_shared<X11CaptureStream>(engine_, filter, configuration, std::move(delegate));
}

void X11CaptureService::waitUntilIdle() {
    engine_->waitUntilIdle();
}

}  // namespace tovalo::x11
