/*
 * Caches the window server's on-screen list for kInterval, and drops the cache when a fetch fails.
 */
#include "picker/window_list_cache.h"

#include <utility>

#include "platform/window_server.h"

namespace tovalo {

WindowListCache::WindowListCache(std::shared_ptr<WindowServerInfo> windowServerInfo,
                                 std::shared_ptr<DispatchRuntime> runtime)
    : windowServerInfo_(std::move(windowServerInfo)), runtime_(std::move(runtime)) {}

const ValueList* WindowListCache::list() {
    const TimePoint now = runtime_->now();
    // A list fetched 40 ms ago is reused; one fetched 100 ms ago or earlier is refetched.
    if (lastFetch_ && cachedList_ && now - *lastFetch_ < kInterval) {
        return &*cachedList_;
    }
    auto fresh = windowServerInfo_->windowList(
        WindowListOptions::onScreenOnly | WindowListOptions::excludeDesktopElements, kNullWindowID);
    if (!fresh) {
        // A failed fetch also discards the old list, so no stale list is served on the next call.
        clear();
        return nullptr;
    }
    cachedList_ = std::move(fresh);
    lastFetch_ = now;
    return &*cachedList_;
}

void WindowListCache::clear() {
    cachedList_.reset();
    lastFetch_.reset();
}

}  // namespace tovalo
