#pragma once

// Plain top-level X windows made on a test's own connection, with whatever properties the test
// sets, well-formed or not (any type, format and length): sources for the destruction and the
// hostile-window tests without a client program per window.

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace tovalo::testing {

class RawWindow {
  public:
    // Creates and maps a window of `width` x `height` at (x, y) filled with `pixel`, named
    // `title` (UTF8_STRING), owned by this process (_NET_WM_PID), class "source".
    RawWindow(x11::Connection& x, int x0, int y0, int width, int height, std::uint32_t pixel,
              std::string_view title)
        : x_(x), window_(xcb_generate_id(x.get())) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data;
        const std::uint32_t values[] = {pixel};
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window_, x.root(),
                          static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                          values);
        setText("_NET_WM_NAME", "UTF8_STRING", title);
        const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
        set("_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
        setText("WM_CLASS", "STRING", std::string_view("source\0Source\0", 14));
    }
    ~RawWindow() { destroy(); }
    RawWindow(const RawWindow&) = delete;
    RawWindow& operator=(const RawWindow&) = delete;

    xcb_window_t id() const { return window_; }

    void map() {
        xcb_map_window(x_.get(), window_);
        xcb_flush(x_.get());
    }
    void moveTo(int x0, int y0) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(x0),
                                        static_cast<std::uint32_t>(y0)};
        xcb_configure_window(x_.get(), window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(x_.get());
    }
    void destroy() {
        if (window_ != XCB_WINDOW_NONE) {
            xcb_destroy_window(x_.get(), window_);
            xcb_flush(x_.get());
            window_ = XCB_WINDOW_NONE;
        }
    }

    // Any property, as raw as the protocol allows: `count` items of `format` bits.
    void set(const char* name, xcb_atom_t type, std::uint8_t format, const void* data,
             std::uint32_t count) {
        xcb_change_property(x_.get(), XCB_PROP_MODE_REPLACE, window_, atom(name), type, format,
                            count, data);
        xcb_flush(x_.get());
    }
    void setText(const char* name, const char* type, std::string_view bytes) {
        set(name, atom(type), 8, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    xcb_atom_t atom(const char* name) {
        if (std::string_view(name) == "WM_CLASS") {
            return XCB_ATOM_WM_CLASS;
        }
        if (std::string_view(name) == "STRING") {
            return XCB_ATOM_STRING;
        }
        return x_.atom(name);
    }

  private:
    x11::Connection& x_;
    xcb_window_t window_;
};

}  // namespace tovalo::testing
