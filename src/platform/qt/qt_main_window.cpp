/*
 * Pairs a MainWindowSurface object with the top-level QWidget that shows it. The widget holds only
 * a weak pointer back, and forwards close requests and activation to it. The surface owns the
 * widget through a QPointer. After close(), the surface is marked closed, the widget is scheduled
 * for deletion and the host is told, so most queries return fallback values such as the frame
 * recorded at close. Bringing the window forward or activating it stamps it from a shared counter,
 * which the host uses to order windows. A MainView content gets a QtMainView child, rebuilt
 * whenever the content changes.
 */
#include "platform/qt/qt_main_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPalette>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "platform/qt/qt_desktop_file_declaration.h"
#include "platform/qt/qt_main_window_host.h"
#include "platform/qt/qt_screen_geometry.h"

namespace tovalo::qt {

namespace {

std::uint64_t nextOrderStamp() {
    // Shared by all windows so their stamps are comparable; the first stamp is 1, leaving 0 for a
    // window never brought forward.
    static std::uint64_t stamp = 0;  // main thread only
    return ++stamp;
}

int roundUp(double value) {
    // Rounds up, so a fractional minimum such as 199.2 becomes 200 and never falls below the
    // requested size.
    return static_cast<int>(std::ceil(value));
}

}  // namespace

QtMainWindowWidget::QtMainWindowWidget(std::weak_ptr<QtMainWindow> owner)
    : QWidget(nullptr, Qt::Window), owner_(std::move(owner)) {
    setObjectName(QStringLiteral("MainWindow"));
}

void QtMainWindowWidget::closeEvent(QCloseEvent* event) {
    auto owner = owner_.lock();
    // With the surface gone nothing can decide, so the window manager's close goes through.
    if (!owner) {
        event->accept();
        return;
    }
    // The owner decides, asking the delegate, and closes the window itself.
    event->ignore();
    owner->performClose();
}

void QtMainWindowWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only gaining activation counts; losing it also sends ActivationChange but is ignored.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (auto owner = owner_.lock()) {
            owner->becameActive();
        }
    }
}

QtMainWindow::QtMainWindow(std::shared_ptr<DispatchRuntime> runtime,
                           std::weak_ptr<QtMainWindowHost> host)
    : runtime_(std::move(runtime)), host_(std::move(host)) {}

std::shared_ptr<QtMainWindow> QtMainWindow::make(const Rect& contentRect, const std::string& title,
                                                 std::shared_ptr<DispatchRuntime> runtime,
                                                 std::weak_ptr<QtMainWindowHost> host) {
    // The constructor is private so the object is always held by a shared_ptr, which the widget's
    // weak pointer and shared_from_this need.
    std::shared_ptr<QtMainWindow> window(new QtMainWindow(std::move(runtime), std::move(host)));
    auto* widget = new QtMainWindowWidget(window);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    window->widget_ = widget;
    window->title_ = title;
    widget->setWindowTitle(QString::fromStdString(title));
    widget->setGeometry(QtScreenGeometry::toQt(contentRect));
    // winId() forces the native X window to exist now, so its id can be stored and the desktop
    // file declared before the first show.
    window->windowNumber_ = static_cast<std::uint32_t>(widget->winId());
    if (auto strongHost = window->host_.lock(); strongHost && strongHost->reader()) {
        declareDesktopFile(strongHost->reader()->connection(), window->windowNumber_);
    }
    return window;
}

QtMainWindow::~QtMainWindow() {
    dropView();
    // If close() already ran, widget_ is null and this deletes nothing; otherwise the widget goes
    // at once.
    delete widget_.data();
}

Rect QtMainWindow::frame() const {
    // A closed window reports the frame saved at close time, so callers can still read where it
    // was.
    auto* widget = closed_ ? nullptr : widget_.data();
    return widget ? QtScreenGeometry::fromQt(widget->geometry()) : closedFrame_;
}

void QtMainWindow::setFrame(const Rect& frame, bool /*display*/) {
    if (auto* widget = closed_ ? nullptr : widget_.data()) {
        widget->setGeometry(QtScreenGeometry::toQt(frame));
    }
}

void QtMainWindow::setTitle(const std::string& title) {
    title_ = title;
    if (auto* widget = widget_.data()) {
        widget->setWindowTitle(QString::fromStdString(title));
    }
}

double QtMainWindow::alphaValue() const {
    auto* widget = widget_.data();
    return widget ? widget->windowOpacity() : 1.0;
}

void QtMainWindow::setAlphaValue(double alpha) {
    auto* widget = widget_.data();
    // NaN is skipped because clamp would pass it through; other values are clamped, e.g. 1.4
    // becomes 1.0.
    if (widget && !std::isnan(alpha)) {
        widget->setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
    }
}

bool QtMainWindow::isVisible() const {
    auto* widget = closed_ ? nullptr : widget_.data();
    return widget && widget->isVisible() && !widget->isMinimized();
}

bool QtMainWindow::isKeyWindow() const {
    auto* widget = closed_ ? nullptr : widget_.data();
    return widget && widget->isActiveWindow();
}

void QtMainWindow::bringForward(bool activate) {
    auto* widget = closed_ ? nullptr : widget_.data();
    if (!widget) {
        return;
    }
    // showNormal restores a minimised window; plain show would leave it minimised.
    if (widget->isMinimized()) {
        widget->showNormal();
    } else {
        widget->show();
    }
    widget->raise();
    if (activate) {
        widget->activateWindow();
    }
    orderStamp_ = nextOrderStamp();
}

void QtMainWindow::orderFront() {
    bringForward(false);
}

void QtMainWindow::orderFrontRegardless() {
    bringForward(false);
}

void QtMainWindow::makeKeyAndOrderFront() {
    bringForward(true);
}

void QtMainWindow::orderOut() {
    if (auto* widget = closed_ ? nullptr : widget_.data()) {
        widget->hide();
    }
}

void QtMainWindow::close() {
    if (closing_ || closed_) {
        return;
    }
    // The host lets go of the window below; the observers may too.
    const auto keep = shared_from_this();
    // Set before the observers run, so a close or performClose from inside one returns early.
    closing_ = true;
    for (const auto& entry : willCloseObservers_.snapshot()) {
        if (entry->active) {
            entry->observer();
        }
    }
    // The frame is saved before closed_ is set, since frame() reads the widget only while open.
    closedFrame_ = frame();
    closed_ = true;
    // Cleared after notifying, so each observer runs at most once.
    willCloseObservers_.clear();
    dropView();
    if (content_) {
        content_->contentDidDisappear();
    }
    if (auto* widget = widget_.data()) {
        // Later: this may run inside one of the widget's own event handlers.
        widget->hide();
        widget->deleteLater();
        widget_ = nullptr;
    }
    if (auto host = host_.lock()) {
        host->windowClosed(this);
    }
}

void QtMainWindow::dropView() {
    if (auto* view = mainView_.data()) {
        view->detach();
        view->hide();
        view->deleteLater();
        mainView_ = nullptr;
    }
}

void QtMainWindow::setContent(std::shared_ptr<WindowContent> content) {
    if (content == content_) {
        return;
    }
    dropView();
    auto previous = std::exchange(content_, std::move(content));
    if (previous && !closed_) {
        previous->contentDidDisappear();
    }
    auto* widget = closed_ ? nullptr : widget_.data();
    if (!content_ || !widget) {
        return;
    }
    // Only a MainView content gets a Qt view; other contents are told they appeared with nothing
    // drawn here.
    if (auto view = std::dynamic_pointer_cast<MainView>(content_)) {
        MainViewPageFactories pages{};
        if (auto host = host_.lock()) {
            pages = host->pageFactories();
        }
        auto* mainView = new QtMainView(std::move(view), std::move(pages), widget);
        mainView_ = mainView;
        widget->layout()->addWidget(mainView);
        mainView->show();
    }
    content_->contentDidAppear(shared_from_this());
}

Subscription QtMainWindow::observeWillClose(std::function<void()> observer) {
    return willCloseObservers_.add(std::move(observer));
}

void QtMainWindow::animate(const AnimationRequest& request, std::function<void(double)> apply,
                           std::function<void()> completion) {
    // No intermediate values: after the duration, apply receives the target once and then
    // completion runs, on the main queue.
    runtime_->mainQueue()->asyncAfter(request.duration,
                                      [target = request.targetValue, apply = std::move(apply),
                                       completion = std::move(completion)] {
                                          if (apply) {
                                              apply(target);
                                          }
                                          if (completion) {
                                              completion();
                                          }
                                      });
}

bool QtMainWindow::isOnActiveDesktop() const {
    if (closed_ || !widget_.data()) {
        return false;
    }
    auto host = host_.lock();
    const auto& reader = host ? host->reader() : nullptr;
    if (!reader) {
        return true;
    }
    auto& connection = reader->connection();
    const auto desktop =
        reader->cardinals(windowNumber_, connection.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    // No property, an empty one, or the all-desktops value means the window shows on every
    // desktop.
    if (!desktop || desktop->empty() || desktop->front() == x11::kAllDesktops) {
        return true;
    }
    const auto current = reader->currentDesktop();
    // An unknown current desktop also counts as a match.
    return !current || *current == desktop->front();
}

void QtMainWindow::setMinimumContentSize(Size size) {
    if (auto* widget = widget_.data()) {
        widget->setMinimumSize(roundUp(size.width), roundUp(size.height));
    }
}

Size QtMainWindow::minimumContentSize() const {
    auto* widget = widget_.data();
    if (!widget) {
        return Size{};
    }
    const QSize size = widget->minimumSize();
    return Size{static_cast<double>(size.width()), static_cast<double>(size.height())};
}

void QtMainWindow::performClose() {
    if (closing_ || closed_) {
        return;
    }
    const auto keep = shared_from_this();
    // No shouldClose callback means close without asking.
    if (shouldClose_ && !shouldClose_()) {
        return;
    }
    close();
}

void QtMainWindow::applyLook(const MainWindowLook& look) {
    auto* widget = widget_.data();
    if (!widget) {
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window,
                     QColor::fromRgbF(static_cast<float>(look.red), static_cast<float>(look.green),
                                      static_cast<float>(look.blue)));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void QtMainWindow::becameActive() {
    orderStamp_ = nextOrderStamp();
    if (auto host = host_.lock()) {
        // The host defers its observer calls to the main queue.
        host->windowBecameKey(shared_from_this());
    }
}

}  // namespace tovalo::qt
