#pragma once

// The main window on the simulated desktop: one of this program's windows there (a
// SimPlatformWindow it forwards to, so the application lists it and the desktop stacks it) plus
// what a managed window has on top: the virtual desktop it lives on, its minimum size, its close
// button with the delegate's question, and the look it was painted with. Made by
// SimMainWindowHost, which holds it while it is open. Main thread.

#include <functional>
#include <memory>
#include <optional>

#include "platform/main_window_host.h"
#include "platform/sim/sim_platform_window.h"

namespace tovalo::sim {

class SimMainWindowHost;

class SimMainWindow final : public MainWindowSurface,
                            public std::enable_shared_from_this<SimMainWindow> {
  public:
    SimMainWindow(std::shared_ptr<SimPlatformWindow> window, std::weak_ptr<SimDesktop> desktop,
                  std::weak_ptr<SimMainWindowHost> host);

    std::uint32_t windowNumber() const override { return window_->windowNumber(); }
    Rect frame() const override { return window_->frame(); }
    // Never smaller than the minimum content size, as the window manager keeps it.
    void setFrame(const Rect& frame, bool display) override;
    WindowLevel level() const override { return window_->level(); }
    void setLevel(WindowLevel level) override { window_->setLevel(level); }
    std::string title() const override { return window_->title(); }
    void setTitle(const std::string& title) override { window_->setTitle(title); }
    double alphaValue() const override { return window_->alphaValue(); }
    void setAlphaValue(double alpha) override { window_->setAlphaValue(alpha); }
    bool ignoresMouseEvents() const override { return window_->ignoresMouseEvents(); }
    void setIgnoresMouseEvents(bool ignores) override { window_->setIgnoresMouseEvents(ignores); }
    bool isVisible() const override { return window_->isVisible(); }
    bool isKeyWindow() const override { return window_->isKeyWindow(); }
    void orderFront() override { window_->orderFront(); }
    void orderFrontRegardless() override { window_->orderFrontRegardless(); }
    // Also tells the host's became-key observers.
    void makeKeyAndOrderFront() override;
    void orderOut() override { window_->orderOut(); }
    void close() override { window_->close(); }
    bool isClosed() const override { return window_->isClosed(); }
    std::shared_ptr<WindowContent> content() const override { return window_->content(); }
    void setContent(std::shared_ptr<WindowContent> content) override;
    [[nodiscard]] Subscription observeWillClose(std::function<void()> observer) override {
        return window_->observeWillClose(std::move(observer));
    }
    void animate(const AnimationRequest& request, std::function<void(double)> apply,
                 std::function<void()> completion) override {
        window_->animate(request, std::move(apply), std::move(completion));
    }

    bool isOnActiveDesktop() const override;
    void setMinimumContentSize(Size size) override;
    Size minimumContentSize() const override { return minimumSize_; }
    void setShouldClose(std::function<bool()> shouldClose) override {
        shouldClose_ = std::move(shouldClose);
    }
    void performClose() override;
    void applyLook(const MainWindowLook& look) override;

    // ---- For tests ----
    // The user clicks the close button: the same as performClose.
    void clickCloseButton() { performClose(); }
    // The latest look applied, and how many times one was.
    std::optional<MainWindowLook> look() const { return look_; }
    int lookCount() const { return lookCount_; }
    // How many times content was installed (a new view tree each time).
    int contentInstallCount() const { return contentInstallCount_; }
    const std::shared_ptr<SimPlatformWindow>& platformWindow() const { return window_; }

  private:
    const std::shared_ptr<SimPlatformWindow> window_;
    const std::weak_ptr<SimDesktop> desktop_;
    const std::weak_ptr<SimMainWindowHost> host_;
    Size minimumSize_;
    std::function<bool()> shouldClose_;
    std::optional<MainWindowLook> look_;
    int lookCount_ = 0;
    int contentInstallCount_ = 0;
};

}  // namespace tovalo::sim
