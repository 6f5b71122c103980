#pragma once

// One running tovalo_paint_client (tests/support/x11/paint_client.cpp) on a test's X session:
// started with its standard input on a FIFO, driven line by line, and each line waited for
// until the server has handled what it asked (the client's acknowledgement property). Owned by
// the test that starts it; ends the client when destroyed.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/x11/x_session.h"

namespace tovalo::testing {

class PaintClientProcess {
  public:
    // The client program, built next to the test executables.
    static std::filesystem::path executable();

    // Starts the client with `arguments` and waits (at most `guard`) until the window manager
    // manages its window and the first picture is drawn; window() is XCB_NONE when that failed.
    PaintClientProcess(XSession& session, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds guard);
    ~PaintClientProcess();
    PaintClientProcess(const PaintClientProcess&) = delete;
    PaintClientProcess& operator=(const PaintClientProcess&) = delete;

    pid_t pid() const { return pid_; }
    xcb_window_t window() const { return window_; }

    // Sends one input line; true once the server has handled it.
    bool send(const std::string& line);
    // Paints the content in 0xRRGGBB.
    bool paint(std::uint32_t colour);
    // Sets an 8-bit property of the window to exactly `bytes`, of type `type`.
    bool setText(const std::string& property, const std::string& type, const std::string& bytes);
    // Ends the client now (also done by the destructor).
    void stop();

    // "rrggbb"
    static std::string hex(std::uint32_t colour);

  private:
    bool waitForAcknowledgement();

    XSession& session_;
    const std::chrono::milliseconds guard_;
    pid_t pid_ = -1;
    xcb_window_t window_ = XCB_NONE;
    int input_ = -1;
    std::uint32_t acknowledgements_ = 1;
};

}  // namespace tovalo::testing
