#pragma once

// What the parts of one overlay share: the source window, the services, the panel the overlay is
// shown in, its settings and whether it is still open. Deferred work and callbacks handed to
// others go through `later`, `after` and `whileOpen`: they hold the overlay weakly and do nothing
// once it is gone or closed. Owned by the overlay together with the parts that use it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/cancellation.h"
#include "base/debug_log.h"
#include "capture/pinned_window_directory.h"
#include "pinning/pinned_overlay_dependencies.h"
#include "pinning/pinned_overlay_state.h"
#include "platform/capture_types.h"
#include "platform/platform_window.h"

namespace tovalo {

class OverlayContext {
  public:
    // Seeds the settings from `initialState`, else from the global preferences.
    OverlayContext(SCWindow window, SCDisplay display,
                   std::weak_ptr<PinnedWindowDirectory> pinnedWindows,
                   PinnedOverlayDependencies dependencies,
                   const std::optional<PinnedOverlayState>& initialState);
    OverlayContext(const OverlayContext&) = delete;
    OverlayContext& operator=(const OverlayContext&) = delete;

    // The object whose lifetime bounds all deferred work; it owns this context. Set once, right
    // after it is made.
    void setOwner(std::weak_ptr<const void> owner) { owner_ = std::move(owner); }
    // Keeps the owner alive across work that may unpin the window and so release it.
    std::shared_ptr<const void> keepAlive() const { return owner_.lock(); }
    bool isClosed() const { return closed_; }
    void close() { closed_ = true; }

    const SCWindow& window() const { return window_; }
    const SCDisplay& display() const { return display_; }
    const PinnedOverlayDependencies& deps() const { return deps_; }

    PinnedOverlayState& settings() { return settings_; }
    const PinnedOverlayState& settings() const { return settings_; }
    // The override opacity if any, else the global preference.
    double baseOpacity() const;
    bool isPassThrough() const { return settings_.activationMode == OverlayActivationMode::none; }
    // Whether the program may raise other windows; asked when shown and when it becomes active.
    bool axTrusted() const { return axTrusted_; }
    void setAxTrusted(bool trusted) { axTrusted_ = trusted; }

    std::shared_ptr<PlatformWindow> host() const { return host_.lock(); }
    void setHost(const std::shared_ptr<PlatformWindow>& host) { host_ = host; }
    bool isPinned() const;
    bool pointerInsideHost() const;
    // The backing scale of the screen the panel overlaps most.
    double hostBackingScale(const PlatformWindow& host) const;
    // Where the source window is now, in screen coordinates; absent once it is gone.
    std::optional<Rect> sourceFrameOnScreen() const;

    void log(std::string message, DebugLogProperties properties = {}) const;

    // `work`, to be called with any arguments by others, running only while the owner is alive
    // and open.
    template <typename Work>
    auto whileOpen(Work work) const {
        return [owner = owner_, this, work = std::move(work)](auto&&... args) {
            if (auto alive = owner.lock(); alive && !closed_) {
                work(std::forward<decltype(args)>(args)...);
            }
        };
    }
    // Runs `work` in a later main-queue turn (after `delay`), unless the overlay is gone or
    // closed by then.
    void later(std::function<void()> work) const;
    TaskHandle after(Duration delay, std::function<void()> work) const;

  private:
    const SCWindow window_;
    const SCDisplay display_;
    const std::weak_ptr<PinnedWindowDirectory> pinnedWindows_;
    const PinnedOverlayDependencies deps_;
    std::weak_ptr<const void> owner_;
    std::weak_ptr<PlatformWindow> host_;
    PinnedOverlayState settings_;
    bool axTrusted_ = false;
    bool closed_ = false;
};

}  // namespace tovalo
