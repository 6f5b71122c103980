#pragma once

// The main window on X11: an ordinary top-level QWidget the window manager decorates, lists in
// the task bar and places on a virtual desktop. Its content rectangle is the widget's geometry,
// converted to screen coordinates at this border. The window manager's close button asks the
// delegate (performClose); a plain close() does not. Becoming the active window is reported to
// the host. A MainView content is drawn by a QtMainView made with the host's page factories, and
// dropped when the content is replaced or the window closes. Made and kept open by
// QtMainWindowHost. Main thread.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/dispatch_runtime.h"
#include "base/observer_list.h"
#include "platform/main_window_host.h"
#include "platform/qt/qt_main_view.h"

namespace tovalo::qt {

class QtMainWindow;
class QtMainWindowHost;

// The top-level widget; forwards the window manager's close and activation to its owner.
class QtMainWindowWidget final : public QWidget {
    Q_OBJECT

  public:
    explicit QtMainWindowWidget(std::weak_ptr<QtMainWindow> owner);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::weak_ptr<QtMainWindow> owner_;
};

class QtMainWindow final : public MainWindowSurface,
                           public std::enable_shared_from_this<QtMainWindow> {
  public:
    static std::shared_ptr<QtMainWindow> make(const Rect& contentRect, const std::string& title,
                                              std::shared_ptr<DispatchRuntime> runtime,
                                              std::weak_ptr<QtMainWindowHost> host);
    ~QtMainWindow() override;
    QtMainWindow(const QtMainWindow&) = delete;
    QtMainWindow& operator=(const QtMainWindow&) = delete;

    std::uint32_t windowNumber() const override { return windowNumber_; }
    Rect frame() const override;
    void setFrame(const Rect& frame, bool display) override;
    // Always a normal window; the level is only kept.
    WindowLevel level() const override { return level_; }
    void setLevel(WindowLevel level) override { level_ = level; }
    std::string title() const override { return title_; }
    void setTitle(const std::string& title) override;
    double alphaValue() const override;
    void setAlphaValue(double alpha) override;
    bool ignoresMouseEvents() const override { return false; }
    void setIgnoresMouseEvents(bool) override {}
    // Shown and not minimised.
    bool isVisible() const override;
    bool isKeyWindow() const override;
    void orderFront() override;
    void orderFrontRegardless() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void close() override;
    bool isClosed() const override { return closed_; }
    std::shared_ptr<WindowContent> content() const override { return content_; }
    void setContent(std::shared_ptr<WindowContent> content) override;
    [[nodiscard]] Subscription observeWillClose(std::function<void()> observer) override;
    // Nothing to animate on a managed window: the final value comes at the end.
    void animate(const AnimationRequest& request, std::function<void(double)> apply,
                 std::function<void()> completion) override;

    // _NET_WM_DESKTOP against _NET_CURRENT_DESKTOP; true where the window manager says nothing.
    bool isOnActiveDesktop() const override;
    void setMinimumContentSize(Size size) override;
    Size minimumContentSize() const override;
    void setShouldClose(std::function<bool()> shouldClose) override {
        shouldClose_ = std::move(shouldClose);
    }
    void performClose() override;
    void applyLook(const MainWindowLook& look) override;

    // ---- Backend side ----
    QWidget* widget() const { return widget_.data(); }
    QtMainView* mainView() const { return mainView_.data(); }
    // Grows each time the window comes forward: the later, the nearer the front.
    std::uint64_t orderStamp() const { return orderStamp_; }
    void becameActive();

  private:
    QtMainWindow(std::shared_ptr<DispatchRuntime> runtime, std::weak_ptr<QtMainWindowHost> host);
    void bringForward(bool activate);
    void dropView();

    const std::shared_ptr<DispatchRuntime> runtime_;
    const std::weak_ptr<QtMainWindowHost> host_;
    QPointer<QtMainWindowWidget> widget_;
    QPointer<QtMainView> mainView_;
    std::uint32_t windowNumber_ = 0;
    std::string title_;
    WindowLevel level_ = WindowLevel::normal;
    Rect closedFrame_;
    bool closing_ = false;
    bool closed_ = false;
    std::shared_ptr<WindowContent> content_;
    std::function<bool()> shouldClose_;
    ObserverList<std::function<void()>> willCloseObservers_;
    std::uint64_t orderStamp_ = 0;
};

}  // namespace tovalo::qt
