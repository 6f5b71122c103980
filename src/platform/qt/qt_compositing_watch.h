#pragma once

// Whether a compositing manager runs on the screen Qt uses. Only with one are translucent
// windows blended with what lies beneath; without one (most plain X11 desktops, Xvfb) a
// translucent pixel shows its own colour darkened towards black. EWMH says a compositing manager
// owns the selection _NET_WM_CM_S<screen>; its owner is read at start and followed through
// XFixes on Qt's X connection, so a compositor started or stopped later is noticed. Without X
// (the offscreen platform) it is never running. Made by QtWindowFactory and shared with the
// panels. Main thread.

#include <QAbstractNativeEventFilter>
#include <memory>

#include "base/published.h"

namespace tovalo::qt {

class QtCompositingWatch final : public QAbstractNativeEventFilter {
  public:
    QtCompositingWatch();
    ~QtCompositingWatch() override;
    QtCompositingWatch(const QtCompositingWatch&) = delete;
    QtCompositingWatch& operator=(const QtCompositingWatch&) = delete;

    // True while a compositing manager owns the selection.
    Published<bool>& isCompositing() { return compositing_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    struct Selection;

    std::unique_ptr<Selection> selection_;
    Published<bool> compositing_{false};
};

}  // namespace tovalo::qt
