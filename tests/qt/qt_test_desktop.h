#pragma once

// The one QApplication of the Qt test binary and the desktop it runs on: a private Xvfb +
// openbox session when one can start (Qt then uses xcb on it), else the offscreen platform.
// Built by a global test environment before the first test, torn down after the last one
// (the application before the X server). Also a way to wait with Qt's loop running.

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "support/x11/x_session.h"

namespace tovalo::qt::testing {

class QtTestDesktop {
  public:
    // Null when no X server could start; then `skipReason()` says why.
    static tovalo::testing::XSession* session();
    static const std::string& skipReason();

    // Runs Qt's event loop until `predicate` holds (checked after X changes on the root, Qt
    // events and at least every 50 ms) or `timeout` passes; false on time-out.
    static bool pumpUntil(const std::function<bool()>& predicate,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Runs the loop until `received` holds `count` items, then until one more comes that
    // `sendMarker` causes, and drops the marker's item. The marker goes out on the connection
    // the others came from, so once it arrived nothing sent before it is still coming. False
    // on time-out.
    template <class T>
    static bool receiveAllThenMarker(std::vector<T>& received, std::size_t count,
                                     const std::function<void()>& sendMarker) {
        if (!pumpUntil([&] { return received.size() >= count; })) {
            return false;
        }
        sendMarker();
        if (!pumpUntil([&] { return received.size() >= count + 1; })) {
            return false;
        }
        received.pop_back();
        return true;
    }
};

}  // namespace tovalo::qt::testing
