/*
 * Implements a PlatformWindow on Qt. Each QtPanel owns one QtPanelWidget, created in the
 * constructor with flags chosen from the creation options. Frame, level, title, alpha,
 * click-through and ordering are forwarded to the widget, and every setter does nothing once the
 * panel is closed. close runs the will-close observers, records the last frame, destroys the
 * widget and tells shown content that it disappeared. setContent swaps the content and rebinds it
 * through bindPanelContent. animate starts an AnimationRun that reschedules itself on the
 * runtime's main queue and writes each value into a presented value it shares with the panel.
 */
#include "platform/qt/qt_panel.h"

#include <QString>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/qt/qt_compositing_watch.h"
#include "platform/qt/qt_panel_content_binding.h"
#include "platform/qt/qt_panel_widget.h"
#include "platform/qt/qt_screen_geometry.h"
#include "platform/qt/qt_video_layer.h"

namespace tovalo::qt {

namespace {

// Each show takes the next number, so a larger stamp means the window was ordered front more
// recently. Counting starts at 1, so a stamp of 0 means the window was never shown.
std::uint64_t nextOrderStamp() {
    static std::uint64_t stamp = 0;  // main thread only
    return ++stamp;
}

// Panels ignore the style mask. An untitled window is frameless whatever the rest of the mask
// says. A titled window gets only the buttons its mask asks for, because CustomizeWindowHint turns
// off Qt's default set.
Qt::WindowFlags flagsFor(const WindowCreationOptions& options) {
    if (options.isPanel) {
        // Override-redirect: no frame, no focus, reliably above and click-through.
        return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
               Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
    }
    if ((options.styleMask & WindowStyle::titled) == 0) {
        return Qt::Window | Qt::FramelessWindowHint;
    }
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (options.styleMask & WindowStyle::closable) {
        flags |= Qt::WindowCloseButtonHint;
    }
    if (options.styleMask & WindowStyle::miniaturizable) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (options.styleMask & WindowStyle::resizable) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

double ease(AnimationCurve curve, double t) {
    switch (curve) {
        case AnimationCurve::linear:
            return t;
        case AnimationCurve::easeIn:
            return t * t;
        case AnimationCurve::easeOut:
            return 1 - (1 - t) * (1 - t);
        case AnimationCurve::easeInOut:
            return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

// One running animation; steps itself on the main queue until its duration has passed.
struct AnimationRun : std::enable_shared_from_this<AnimationRun> {
    std::shared_ptr<DispatchRuntime> runtime;
    // The same object as the panel's presentedValue_, so the next animation starts from the last
    // value this one wrote, even after the panel is gone.
    std::shared_ptr<std::optional<double>> presented;
    double from = 0;
    AnimationRequest request;
    TimePoint start;
    std::function<void(double)> apply;
    std::function<void()> completion;

    void schedule(Duration delay) {
        // The queued lambda holds a strong reference, which keeps the run alive between steps;
        // after the final step nothing is queued and the run is freed.
        runtime->mainQueue()->asyncAfter(delay, [self = shared_from_this()] { self->step(); });
    }

    void step() {
        const Duration elapsed = runtime->now() - start;
        // A zero or negative duration finishes on the first step and presents exactly the target.
        const bool done = request.duration <= Duration::zero() || elapsed >= request.duration;
        const double t =
            done ? 1.0 : std::clamp(toSeconds(elapsed) / toSeconds(request.duration), 0.0, 1.0);
        const double value = done ? request.targetValue
                                  : from + (request.targetValue - from) * ease(request.curve, t);
        *presented = value;
        if (apply) {
            apply(value);
        }
        if (done) {
            if (completion) {
                completion();
            }
            return;
        }
        // The next step comes one frame later, or sooner if less time remains, so the last step
        // lands on the duration. Example: with a duration of 100 ms and 90 ms elapsed, it waits 10
        // ms instead of about 16.7 ms.
        schedule(std::min(QtPanel::kAnimationFrameInterval, request.duration - elapsed));
    }
};

}  // namespace

std::shared_ptr<QtPanel> QtPanel::make(const WindowCreationOptions& options,
                                       std::shared_ptr<DispatchRuntime> runtime,
                                       std::shared_ptr<QtCompositingWatch> compositing) {
    // The constructor is private, so make uses new, since make_shared cannot reach it. The panel
    // must be owned by a shared_ptr because the close handler and setContent call
    // shared_from_this.
    return std::shared_ptr<QtPanel>(
        new QtPanel(options, std::move(runtime), std::move(compositing)));
}

QtPanel::QtPanel(const WindowCreationOptions& options, std::shared_ptr<DispatchRuntime> runtime,
                 std::shared_ptr<QtCompositingWatch> compositing)
    : runtime_(std::move(runtime)),
      compositing_(std::move(compositing)),
      isPanel_(options.isPanel),
      title_(options.title) {
    widget_ = new QtPanelWidget(flagsFor(options));
    if (isPanel_) {
        widget_->setAttribute(Qt::WA_ShowWithoutActivating);
        widget_->setAttribute(Qt::WA_TranslucentBackground);
        widget_->setShapedToContent(true);
    }
    if (compositing_) {
        // Starts from the current compositing state and then follows changes. The callback checks
        // widget_ because the subscription lives as long as the panel, and the widget is gone
        // after close.
        widget_->setDesktopComposites(compositing_->isCompositing().get());
        compositingChanges_ = compositing_->isCompositing().subscribe([this](const bool& running) {
            if (widget_) {
                widget_->setDesktopComposites(running);
            }
        });
    }
    widget_->setWindowTitle(QString::fromStdString(title_));
    widget_->setGeometry(QtScreenGeometry::toQt(options.contentRect));
    // The native window exists from now on: its number is stable and its flags can be changed
    // while it is mapped.
    windowNumber_ = static_cast<std::uint32_t>(widget_->winId());
    widget_->setCloseRequestHandler([this] {
        // Inside the widget's own event handler: it may only be deleted later.
        if (!closing_ && !closed_) {
            // Holds the panel alive in case a will-close observer drops the last owning reference
            // while close() runs.
            auto keep = shared_from_this();
            // Makes close() destroy the widget with deleteLater instead of delete.
            closeFromWidget_ = true;
            close();
            closeFromWidget_ = false;
        }
    });
}

QtPanel::~QtPanel() {
    // Deletes the widget at once if close() has not already handed it off, in which case widget_
    // is already null.
    destroyWidget(false);
}

void QtPanel::destroyWidget(bool deferred) {
    if (!widget_) {
        return;
    }
    // widget_ is cleared first, and the close handler removed, so the widget can no longer reach
    // this panel while it is hidden and deleted.
    QtPanelWidget* widget = std::exchange(widget_, nullptr);
    widget->setCloseRequestHandler(nullptr);
    widget->hide();
    if (deferred) {
        widget->deleteLater();
    } else {
        delete widget;
    }
}

Rect QtPanel::frame() const {
    // After close the widget no longer exists, so the frame recorded at close is returned.
    return widget_ ? QtScreenGeometry::fromQt(widget_->geometry()) : closedFrame_;
}

void QtPanel::setFrame(const Rect& frame, bool display) {
    if (closed_ || !widget_) {
        return;
    }
    widget_->setGeometry(QtScreenGeometry::toQt(frame));
    if (display) {
        widget_->update();
    }
}

void QtPanel::setLevel(WindowLevel level) {
    if (closed_ || !widget_) {
        return;
    }
    level_ = level;
    // Panels sit above the managed clients whatever their level; a managed window asks the
    // window manager to keep it above, on the mapped window without remapping.
    if (!isPanel_) {
        if (QWindow* window = widget_->windowHandle()) {
            // Any level above normal sets stay-on-top, and normal or lower clears it; a panel only
            // records the level.
            window->setFlag(Qt::WindowStaysOnTopHint, level > WindowLevel::normal);
        }
    }
}

void QtPanel::setTitle(const std::string& title) {
    if (closed_ || !widget_) {
        return;
    }
    title_ = title;
    widget_->setWindowTitle(QString::fromStdString(title));
}

void QtPanel::setAlphaValue(double alpha) {
    if (closed_ || !widget_ || std::isnan(alpha)) {
        return;
    }
    // Example: 1.4 is stored as 1 and −0.2 as 0.
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    widget_->setAlpha(alpha_);
}

void QtPanel::setIgnoresMouseEvents(bool ignores) {
    if (closed_ || !widget_) {
        return;
    }
    ignoresMouse_ = ignores;
    // On the native window while it stays mapped: the widget-level flag would recreate and
    // remap it, and a remapped managed window keeps a frame that swallows the clicks.
    if (QWindow* window = widget_->windowHandle()) {
        window->setFlag(Qt::WindowTransparentForInput, ignores);
    }
}

bool QtPanel::isVisible() const {
    return widget_ && !closed_ && widget_->isVisible();
}

bool QtPanel::isKeyWindow() const {
    return isVisible() && widget_->isActiveWindow();
}

void QtPanel::show(bool makeKey) {
    if (closed_ || !widget_) {
        return;
    }
    orderStamp_ = nextOrderStamp();
    widget_->show();
    widget_->raise();
    // Panels never take the focus, so makeKey activates only managed windows.
    if (makeKey && !isPanel_) {
        widget_->activateWindow();
    }
}

void QtPanel::orderFront() {
    show(false);
}

void QtPanel::orderFrontRegardless() {
    show(false);
}

void QtPanel::makeKeyAndOrderFront() {
    show(true);
}

void QtPanel::orderOut() {
    if (closed_ || !widget_) {
        return;
    }
    widget_->hide();
}

void QtPanel::close() {
    // A second call, including one made from a will-close observer, returns at once.
    if (closing_ || closed_) {
        return;
    }
    closing_ = true;
    auto keep = shared_from_this();
    // Each runs unless an earlier one removed it.
    for (const auto& entry : willCloseObservers_.snapshot()) {
        if (entry->active) {
            entry->observer();
        }
    }
    // Set only after the observers ran, so they still see an open window that has its widget.
    closed_ = true;
    willCloseObservers_.clear();
    // Must come before destroyWidget, since frame() reads the widget's geometry only while the
    // widget exists.
    closedFrame_ = frame();
    destroyWidget(closeFromWidget_);
    // The local copy keeps the content alive through its own callback, even if that callback
    // replaces content_.
    if (std::exchange(contentShown_, false) && content_) {
        auto content = content_;
        content->contentDidDisappear();
    }
}

void QtPanel::setContent(std::shared_ptr<WindowContent> content) {
    // Setting the same content again neither rebinds nor calls any content callback.
    if (content == content_) {
        return;
    }
    std::shared_ptr<WindowContent> disappearing = contentShown_ ? content_ : nullptr;
    content_ = content;
    // Content set after close is kept but never told that it appeared.
    contentShown_ = content && !closed_;
    // The new binding is made first; assigning it then drops the old subscription, which ends the
    // previous content's binding before either content callback runs.
    contentBinding_ =
        bindPanelContent(*this, content, controlsMaker_ ? *controlsMaker_ : OverlayControlsMaker{});
    // The old content hears that it disappeared before the new content hears that it appeared.
    if (disappearing) {
        disappearing->contentDidDisappear();
    }
    if (contentShown_) {
        content->contentDidAppear(shared_from_this());
    }
}

Subscription QtPanel::observeWillClose(std::function<void()> observer) {
    // After close, an empty subscription is returned and the observer never runs.
    if (closed_) {
        return Subscription();
    }
    return willCloseObservers_.add(std::move(observer));
}

void QtPanel::animate(const AnimationRequest& request, std::function<void(double)> apply,
                      std::function<void()> completion) {
    auto run = std::make_shared<AnimationRun>();
    run->runtime = runtime_;
    run->presented = presentedValue_;
    // With no earlier value, the start equals the target, and the run only presents the target
    // once the duration has passed.
    run->from = presentedValue_->value_or(request.targetValue);
    run->request = request;
    run->start = runtime_->now();
    run->apply = std::move(apply);
    run->completion = std::move(completion);
    // A negative duration is treated as zero for the first delay.
    const Duration duration = std::max(request.duration, Duration::zero());
    // Nothing to step through: only the final value, once the duration has passed.
    run->schedule(run->from == request.targetValue ? duration
                                                   : std::min(kAnimationFrameInterval, duration));
}

void QtPanel::setVideoLayer(std::shared_ptr<QtVideoLayer> layer) {
    // These forwarders do nothing once the widget has been destroyed.
    if (widget_) {
        widget_->setVideoLayer(std::move(layer));
    }
}

void QtPanel::setVideoOpacity(double opacity) {
    if (widget_) {
        widget_->setVideoOpacity(opacity);
    }
}

void QtPanel::setPointerHandlers(std::function<void(bool)> hover, std::function<void()> press) {
    if (widget_) {
        widget_->setPointerHandlers(std::move(hover), std::move(press));
    }
}

}  // namespace tovalo::qt
