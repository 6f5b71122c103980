/*
 * Builds the capture service's list of displays and windows from one client-window reader: every
 * RandR monitor becomes a display sized from its frame, then each client window, front to back, is
 * read, optionally filtered by desktop layer and on-screen state, and described with its resolved
 * application.
 */
#include "platform/x11/x11_capture_content.h"

#include "platform/x11/x11_application_identity.h"
#include "platform/x11/x11_randr_monitors.h"

namespace tovalo::x11 {
namespace {

SCWindow shareableWindow(const ClientWindowInfo& window, const DesktopEntryIndex& applications,
                         bool isOnScreen) {
    SCWindow result;
    result.windowID = window.window;
    result.frame = window.bounds;
    result.title = window.title;
    result.isOnScreen = isOnScreen;
    const auto identity = ApplicationIdentity::resolve(window, applications);
    // The owner is attached only when something identifies it, a resolved desktop-file id or a
    // positive process ID; a window with neither has no owning application.
    if (!identity.desktopID.empty() || window.pid > 0) {
        result.owningApplication =
            SCRunningApplication{identity.desktopID, identity.name, window.pid};
    }
    return result;
}

}  // namespace

std::optional<SCShareableContent> readShareableContent(const ClientWindowReader& reader,
                                                       const DesktopEntryIndex& applications,
                                                       bool excludingDesktopWindows,
                                                       bool onScreenWindowsOnly) {
    const auto clients = reader.clientWindowsFrontToBack();
    if (!clients) {
        return std::nullopt;
    }
    SCShareableContent content;
    for (const Monitor& monitor : RandrMonitors::read(reader.connection())) {
        content.displays.push_back(SCDisplay{monitor.id, monitor.frame,
                                             static_cast<std::uint32_t>(monitor.frame.width()),
                                             static_cast<std::uint32_t>(monitor.frame.height())});
    }
    // Read once, so every window is judged against the same desktop.
    const auto currentDesktop = reader.currentDesktop();
    for (const xcb_window_t client : *clients) {
        const auto window = reader.read(client);
        if (!window) {
            continue;  // gone while we read
        }
        if (excludingDesktopWindows && window->layer == WindowLayer::desktop) {
            continue;
        }
        const bool onScreen = window->isOnScreen(currentDesktop);
        if (onScreenWindowsOnly && !onScreen) {
            continue;
        }
        content.windows.push_back(shareableWindow(*window, applications, onScreen));
    }
    // A connection that broke during the loop makes reads fail and the windows look merely gone;
    // this turns that into nullopt instead of a short list.
    if (reader.connection().hasFailed()) {
        return std::nullopt;
    }
    return content;
}

}  // namespace tovalo::x11
