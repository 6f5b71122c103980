#pragma once

// A capture service that hands every call to another one. Tests derive from it to watch what
// passes through, typically the streams made. Header only, so any test binary can use it.

#include <functional>
#include <memory>
#include <utility>

#include "capture/capture_service.h"

namespace tovalo::test_support {

class ForwardingCaptureService : public CaptureService {
  public:
    explicit ForwardingCaptureService(std::shared_ptr<CaptureService> inner)
        : inner_(std::move(inner)) {}

    void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                             std::function<void(ShareableContentResult)> completion) override {
        inner_->getShareableContent(excludingDesktopWindows, onScreenWindowsOnly,
                                    std::move(completion));
    }
    std::shared_ptr<SCStream> makeStream(const SCContentFilter& filter,
                                         const SCStreamConfiguration& configuration,
                                         std::weak_ptr<SCStreamDelegate> delegate) override {
        return inner_->makeStream(filter, configuration, std::move(delegate));
    }
    bool preflightScreenCaptureAccess() override { return inner_->preflightScreenCaptureAccess(); }
    bool requestScreenCaptureAccess() override { return inner_->requestScreenCaptureAccess(); }

  private:
    const std::shared_ptr<CaptureService> inner_;
};

}  // namespace tovalo::test_support
