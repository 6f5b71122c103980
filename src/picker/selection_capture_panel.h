#pragma once

// One screen's share of a selection: its capture surface, the hole in the dimming over the
// candidate, and the HUD (content, layout, animations, the close button's hover tint). Turns
// all of it into the surface's state. Points it takes are in the surface's coordinates unless
// named screen points. Main thread.

#include <functional>
#include <memory>
#include <optional>

#include "base/dispatch_runtime.h"
#include "picker/hud_content.h"
#include "picker/hud_layout.h"
#include "picker/hud_presentation.h"
#include "platform/screens.h"
#include "platform/selection_surfaces.h"
#include "platform/text_metrics.h"

namespace tovalo {

class SelectionCapturePanel : public std::enable_shared_from_this<SelectionCapturePanel> {
  public:
    SelectionCapturePanel(Screen screen, std::shared_ptr<SelectionCaptureSurface> surface,
                          std::shared_ptr<DispatchRuntime> runtime,
                          std::shared_ptr<TextMetrics> textMetrics, HudContent initialContent);

    const Screen& screen() const { return screen_; }
    const std::shared_ptr<SelectionCaptureSurface>& surface() const { return surface_; }
    Point toLocal(Point screenPoint) const;
    Rect toLocal(const Rect& screenRect) const;

    // `rect` is the candidate's frame in this surface's coordinates.
    void showCandidate(const Rect& rect, const HudContent& content);
    void showEmpty(const HudContent& content);

    // Over the HUD panel while the HUD shows.
    bool containsPointInHUD(Point localPoint) const;
    // Over the close button while the HUD shows.
    bool closeButtonContains(Point localPoint) const;
    bool highlightIsExcluded() const { return highlightIsExcluded_; }
    void setCloseButtonHovered(bool hovered);

    // Fades the HUD out, then closes the surface; a second call does nothing.
    void close();
    bool isClosing() const { return isClosingWithAnimation_; }
    bool isClosed() const { return isClosed_; }

    // Sends the current state to the surface.
    void render();
    bool isAnimating() const;

    const HudPresentation& presentation() const { return presentation_; }
    const HudLayout& layout() const { return layout_; }

  private:
    void layoutHud();
    void finishClose();
    RgbaColor closeTint(TimePoint now) const;
    TimePoint now() const { return runtime_->now(); }

    Screen screen_;
    std::shared_ptr<SelectionCaptureSurface> surface_;
    std::shared_ptr<DispatchRuntime> runtime_;
    std::shared_ptr<TextMetrics> textMetrics_;
    HudContent content_;
    HudPresentation presentation_;
    HudLayout layout_;
    std::optional<Rect> highlightRect_;
    bool highlightIsExcluded_ = false;
    bool closeHovered_ = false;
    RgbaColor closeTintFrom_;
    std::optional<TimePoint> closeTintStart_;
    bool isClosingWithAnimation_ = false;
    bool isClosed_ = false;
};

}  // namespace tovalo
