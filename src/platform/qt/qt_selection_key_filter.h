#pragma once

// While the window picker holds the keyboard, the server reports every key against the root
// window, which has no Qt window, so Qt would drop it. This filter sees those key presses on
// Qt's X connection first and reports Escape. The report is posted to the event loop, so the
// picker may end the selection (and remove this filter) without doing so inside the filter.
// Main thread.

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <functional>
#include <memory>

namespace tovalo::qt {

class QtSelectionKeyFilter final : public QAbstractNativeEventFilter {
  public:
    // `isEscape` tells Escape's key codes; `onEscape` runs in a later turn of the event loop,
    // and not at all once the filter is gone.
    QtSelectionKeyFilter(xcb_window_t root, std::function<bool(xcb_keycode_t)> isEscape,
                         std::function<void()> onEscape);
    ~QtSelectionKeyFilter() override;
    QtSelectionKeyFilter(const QtSelectionKeyFilter&) = delete;
    QtSelectionKeyFilter& operator=(const QtSelectionKeyFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    xcb_window_t root_;
    std::function<bool(xcb_keycode_t)> isEscape_;
    // Shared with the posted reports, which do nothing once this is reset.
    std::shared_ptr<std::function<void()>> onEscape_;
};

}  // namespace tovalo::qt
