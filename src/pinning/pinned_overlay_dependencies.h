#pragma once

// The services one overlay works with, shared by all overlays; all required except where
// marked optional.

#include <memory>

#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "capture/app_activator.h"
#include "capture/window_capture_context_provider.h"
#include "capture/window_server_info.h"
#include "pinning/overlay_suspension.h"
#include "platform/accessibility_service.h"
#include "platform/application.h"
#include "platform/screens.h"
#include "platform/workspace.h"

namespace tovalo {

struct PinnedOverlayDependencies {
    std::shared_ptr<DispatchRuntime> runtime;
    // "overlayOpacity", "overlayActivationMode", "overlayButtonPosition".
    std::shared_ptr<PreferencesStore> preferences;
    // Suspend and resume requests, this program becoming active.
    std::shared_ptr<NotificationCenter> defaultCenter;
    // Desktop switches; the source owner quitting.
    std::shared_ptr<NotificationCenter> workspaceCenter;
    std::shared_ptr<Screens> screens;
    // Activated when revealing; the pointer and the mouse buttons.
    std::shared_ptr<Application> application;
    // The source's application, activated when revealing.
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<AccessibilityService> accessibility;
    std::shared_ptr<WindowServerInfo> windowServerInfo;
    // Raises the source window.
    std::shared_ptr<AppActivator> appActivator;
    // Tells which windows are on the active desktop.
    std::shared_ptr<WindowCaptureContextProvider> contextProvider;
    // Optional: whether overlays are suspended when one is made (absent: never at the start).
    std::shared_ptr<const OverlaySuspension> suspension{};
};

}  // namespace tovalo
