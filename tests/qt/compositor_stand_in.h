#pragma once

// Plays a compositing manager for the Qt tests: owns (or gives up) the selection
// _NET_WM_CM_S0 that a compositing manager owns, so the Qt front takes its translucent paths.
// Nothing blends on the test desktop, so translucent pixels reach the screen as drawn. Owned by
// a test; gives the selection up when destroyed.

#include <xcb/xcb.h>

#include <utility>

#include "platform/x11/x11_connection.h"

namespace tovalo::qt::testing {

class CompositorStandIn {
  public:
    explicit CompositorStandIn(x11::Connection& connection) : connection_(connection) {}
    ~CompositorStandIn() { setRunning(false); }
    CompositorStandIn(const CompositorStandIn&) = delete;
    CompositorStandIn& operator=(const CompositorStandIn&) = delete;

    bool isRunning() const { return window_ != XCB_WINDOW_NONE; }

    void setRunning(bool running) {
        if (running == isRunning()) {
            return;
        }
        auto* c = connection_.get();
        if (running) {
            window_ = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_.root(), 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_set_selection_owner(c, window_, connection_.atom("_NET_WM_CM_S0"),
                                    XCB_CURRENT_TIME);
        } else {
            xcb_destroy_window(c, std::exchange(window_, XCB_WINDOW_NONE));
        }
        connection_.flush();
    }

  private:
    x11::Connection& connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

}  // namespace tovalo::qt::testing
