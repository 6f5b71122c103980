/*
 * Assembles a window snapshot view model and the view over it from the composition root's ports
 * and shared instances. The view model's callbacks capture only weak references to the capture
 * context provider and the pinned window manager. Once either is gone, these callbacks answer as
 * if no window were excluded, pinned or cached, and as if no display were known. The list
 * context's own `isPinned` and the console line are left empty. The view then gets the same root
 * instances directly, together with the pinning commands and the optional display-name callback.
 */
#include "app/window_snapshot_page.h"

namespace tovalo {

std::shared_ptr<WindowSnapshotView> makeWindowSnapshotView(
    const CompositionRoot& root, std::function<std::optional<std::string>(DisplayID)> displayName) {
    const PlatformPorts& ports = root.ports();
    std::weak_ptr<WindowCaptureContextProvider> provider = root.captureContextProvider();
    std::weak_ptr<PinnedWindowManager> manager = root.pinnedWindowManager();
    auto model = WindowSnapshotViewModel::make({
        .runtime = ports.runtime,
        .captureService = ports.captureService,
        .contextProvider = root.captureContextProvider(),
        .workspace = ports.workspace,
        .errorReporter = root.errorReporter(),
        .analytics = root.analytics(),
        .listContext =
            {
                .isExcluded =
                    [provider](const SCWindow& window) {
                        // A provider that no longer exists excludes nothing.
                        auto strong = provider.lock();
                        return strong && strong->isExcluded(window);
                    },
                .pinnedDisplayID = [manager](WindowID windowID) -> std::optional<DisplayID> {
                    auto strong = manager.lock();
                    // Without the manager, no window has a pinned display.
                    return strong ? strong->pinnedDisplayID(windowID) : std::nullopt;
                },
                .isPinned = {},
            },
        .isPinned =
            [manager](WindowID windowID) {
                auto strong = manager.lock();
                return strong && strong->isPinned(windowID);
            },
        .cachedSnapshot = [manager](WindowID windowID) -> std::optional<WindowSnapshotDetails> {
            auto strong = manager.lock();
            if (!strong) {
                return std::nullopt;
            }
            // The cache is looked up by window ID; the found details are returned as a new
            // optional, and a miss gives nullopt.
            const auto& cache = strong->cachedSnapshots();
            auto it = cache.find(windowID);
            return it != cache.end() ? std::optional(it->second) : std::nullopt;
        },
        .consoleLine = {},
    });
    return WindowSnapshotView::make({
        .runtime = ports.runtime,
        .viewModel = std::move(model),
        .contextProvider = root.captureContextProvider(),
        .pinnedManager = root.pinnedWindowManager(),
        .appState = root.appState(),
        .commands = root.components().pinningCommands,
        .translator = ports.translator,
        .analytics = root.analytics(),
        .defaultCenter = ports.defaultCenter,
        .displayName = std::move(displayName),
    });
}

}  // namespace tovalo
