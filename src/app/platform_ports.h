#pragma once

// Everything the program needs from the platform it runs on, in one value: the dispatch runtime,
// the three notification centres, the preferences store, the desktop (window server, screens,
// windows, other applications, this application), facts about the program and the system, the
// capture and accessibility services, the telemetry clients and their configuration. A backend
// (or the simulated desktop, in tests) fills it and hands it to the composition root, which
// keeps it alive as long as anything built from it. Every pointer is required unless marked.

#include <memory>
#include <string>

#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "capture/capture_service.h"
#include "capture/video_layer.h"
#include "platform/accessibility_service.h"
#include "platform/analytics_client.h"
#include "platform/application.h"
#include "platform/bundle_info.h"
#include "platform/desktop_appearance.h"
#include "platform/error_reporting_client.h"
#include "platform/hardware_identity.h"
#include "platform/hasher.h"
#include "platform/hotkeys.h"
#include "platform/installed_applications.h"
#include "platform/keyboard_layout.h"
#include "platform/launch_at_login.h"
#include "platform/main_window_host.h"
#include "platform/operating_system_info.h"
#include "platform/permissions.h"
#include "platform/platform_window.h"
#include "platform/screens.h"
#include "platform/selection_surfaces.h"
#include "platform/status_menu.h"
#include "platform/symbol_lookup.h"
#include "platform/text_metrics.h"
#include "platform/translator.h"
#include "platform/uncaught_exception_hooks.h"
#include "platform/update_checker.h"
#include "platform/url_opener.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "screens/footer_link.h"

namespace tovalo {

struct PlatformPorts {
    std::shared_ptr<DispatchRuntime> runtime;

    // Application-wide names and this application's own system events.
    std::shared_ptr<NotificationCenter> defaultCenter;
    // Sleep and wake, session switches, desktop switches, applications quitting.
    std::shared_ptr<NotificationCenter> workspaceCenter;
    // Screen lock, the window overview, the desktop's appearance.
    std::shared_ptr<NotificationCenter> distributedCenter;

    std::shared_ptr<PreferencesStore> preferences;

    std::shared_ptr<WindowServer> windowServer;
    std::shared_ptr<Screens> screens;
    std::shared_ptr<WindowFactory> windowFactory;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Application> application;
    // The window picker's full-screen panels and outline. May be absent (a program without the
    // picker): the root then builds no window selection.
    std::shared_ptr<SelectionSurfaces> selectionSurfaces;

    std::shared_ptr<BundleInfo> bundleInfo;
    std::shared_ptr<OperatingSystemInfo> operatingSystem;
    std::shared_ptr<DesktopAppearance> desktopAppearance;
    std::shared_ptr<SymbolLookup> symbolLookup;
    // Every text a user sees, in the interface language.
    std::shared_ptr<Translator> translator;
    // Line heights and text widths for layouts the core computes.
    std::shared_ptr<TextMetrics> textMetrics;

    std::shared_ptr<CaptureService> captureService;
    // The surfaces overlays show live frames on.
    std::shared_ptr<VideoLayerFactory> videoLayerFactory;
    std::shared_ptr<AccessibilityService> accessibility;

    std::shared_ptr<ErrorReportingClient> errorReportingClient;
    std::shared_ptr<AnalyticsClient> analyticsClient;
    std::shared_ptr<Hasher> hasher;
    std::shared_ptr<HardwareIdentity> hardwareIdentity;
    std::shared_ptr<UncaughtExceptionHooks> uncaughtExceptionHooks;

    // Optional: absent where the desktop (or this build) lacks the facility; the parts built on
    // it are then left out. The two pinning permissions (no pinning commands without them).
    std::shared_ptr<Permissions> permissions;
    // System-wide hot keys (no global shortcuts without them).
    std::shared_ptr<Hotkeys> hotkeys;
    // The keys' characters on the current layout (named keys only without it).
    std::shared_ptr<KeyboardLayout> keyboardLayout;
    // The tray's status item (no status menu without it).
    std::shared_ptr<StatusMenu> statusMenu;
    // The main window (no main window without it).
    std::shared_ptr<MainWindowHost> mainWindowHost;
    // Starting at login (the settings switch then only stores the choice).
    std::shared_ptr<LaunchAtLogin> launchAtLogin;
    // The installed applications the excluded list offers (only excluded ones listed without).
    std::shared_ptr<InstalledApplications> installedApplications;
    // Opens the screens' footer links (they do nothing without it).
    std::shared_ptr<UrlOpener> urlOpener;
    // The deployment's update feed; absent: updates come from the package manager.
    std::shared_ptr<UpdateChecker> updateChecker;
    // The maker's addresses behind the footer links; empty ones leave their links out.
    MakerLinks makerLinks;

    // Where error reports go, and the analytics project's token (32 lower-case hex characters).
    std::string errorReportingDsn;
    std::string analyticsToken;
};

}  // namespace tovalo
