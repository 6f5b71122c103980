#pragma once

// The window server's on-screen list as the picker reads it on every pointer move: kept for a
// tenth of a second so a burst of moves costs one query. Main thread.

#include <chrono>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/dispatch_runtime.h"
#include "base/value.h"
#include "capture/window_server_info.h"

namespace tovalo {

class WindowListCache {
  public:
    static constexpr Duration kInterval = std::chrono::milliseconds(100);

    WindowListCache(std::shared_ptr<WindowServerInfo> windowServerInfo,
                    std::shared_ptr<DispatchRuntime> runtime);

    // The cached list while it is younger than kInterval, else a fresh one; nullptr when the
    // window server does not answer (nothing is kept then).
    const ValueList* list();
    void clear();

  private:
    std::shared_ptr<WindowServerInfo> windowServerInfo_;
    std::shared_ptr<DispatchRuntime> runtime_;
    std::optional<ValueList> cachedList_;
    std::optional<TimePoint> lastFetch_;
};

}  // namespace tovalo
