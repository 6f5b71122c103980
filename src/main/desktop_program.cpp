#include "main/desktop_program.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_delegate.h"
#include "app/composition_root.h"
#include "app/control_commands.h"
#include "app/feed_update_checker.h"
#include "app/redirect_following_http_client.h"
#include "app_identity.h"
#include "base/debug_log.h"
#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "build_info.h"
#include "main/display_check.h"
#include "pinning/overlay_controls.h"
#include "pinning/pinned_window_manager.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/libxml_update_feed_parser.h"
#include "platform/linux/linux_analytics_client.h"
#include "platform/linux/linux_bundle_info.h"
#include "platform/linux/linux_error_reporting_client.h"
#include "platform/linux/linux_operating_system_info.h"
#include "platform/linux/machine_id_identity.h"
#include "platform/linux/openssl_ed25519_verifier.h"
#include "platform/linux/openssl_hasher.h"
#include "platform/linux/telemetry_config.h"
#include "platform/linux/terminate_handler_hooks.h"
#include "platform/linux/update_config.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_package_installer.h"
#include "platform/posix/file_preferences_store.h"
#include "platform/posix/xdg_paths.h"
#include "platform/qt/qt_about_page_factory.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_control_service.h"
#include "platform/qt/qt_desktop_appearance.h"
#include "platform/qt/qt_desktop_file_watch.h"
#include "platform/qt/qt_main_thread_executor.h"
#include "platform/qt/qt_main_window_host.h"
#include "platform/qt/qt_palette_binding.h"
#include "platform/qt/qt_quit_signals.h"
#include "platform/qt/qt_selection_surfaces.h"
#include "platform/qt/qt_settings_page_factory.h"
#include "platform/qt/qt_status_menu.h"
#include "platform/qt/qt_symbol_lookup.h"
#include "platform/qt/qt_system_events.h"
#include "platform/qt/qt_text_metrics.h"
#include "platform/qt/qt_translator.h"
#include "platform/qt/qt_tray_icon.h"
#include "platform/qt/qt_update_presenter.h"
#include "platform/qt/qt_url_opener.h"
#include "platform/qt/qt_video_layer.h"
#include "platform/qt/qt_window_factory.h"
#include "platform/qt/qt_windows_page.h"
#include "platform/qt/qt_x11_event_pump.h"
#include "platform/x11/x11_accessibility_service.h"
#include "platform/x11/x11_capture_service.h"
#include "platform/x11/x11_client_window_reader.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop_entry_index.h"
#include "platform/x11/x11_event_source.h"
#include "platform/x11/x11_hotkeys.h"
#include "platform/x11/x11_installed_applications.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_permissions.h"
#include "platform/x11/x11_screens.h"
#include "platform/x11/x11_window_server.h"
#include "platform/x11/x11_workspace.h"
#include "platform/x11/x11_workspace_events.h"

namespace tovalo {
namespace {

// The application's id names our desktop entry and D-Bus name; windows declaring it are ours.
constexpr const char* kIdentifier = TOVALO_APP_ID;
static_assert(std::string_view(TOVALO_APP_ID) == qt::ControlBus::serviceName,
              "the control interface's bus name is the application's id");
// The commit the program was built from; "?" where the build could not tell.
constexpr const char* kBuildNumber = TOVALO_BUILD[0] != '\0' ? TOVALO_BUILD : "?";
// Quitting normally takes a fraction of a second; a step that hangs is cut short here.
constexpr std::chrono::seconds kQuitDeadline{5};

void fail(const std::string& message) {
    std::fprintf(stderr, "tovalo: %s\n", message.c_str());
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal";
    }
}

// The backing scale of the Qt screen that shows most of `frame` (root coordinates).
double scaleOf(const Rect& frame) {
    double best = 1.0;
    double bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const Rect screenRect{static_cast<double>(g.x()), static_cast<double>(g.y()),
                              static_cast<double>(g.width()), static_cast<double>(g.height())};
        const Rect overlap = intersection(screenRect, frame);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen->devicePixelRatio();
        }
    }
    return best;
}

}  // namespace

int runDesktopProgram(int argc, char** argv) {
    if (const auto problem = problemWithDisplay(std::getenv("DISPLAY"))) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    // Everything here works on X11: a Qt platform chosen for other programs would not do.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("tovalo");
    QGuiApplication::setDesktopFileName(kIdentifier);
    // Window managers draw it in title bars and switchers: the installed icon, else ours built in.
    QApplication::setWindowIcon(QIcon::fromTheme(kIdentifier, qt::programIcon()));
    QApplication::setApplicationVersion(TOVALO_VERSION);
    // The program lives in the tray and in its overlays; closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    // A request to end (kill, Ctrl-C, logout, `systemctl --user stop`) quits as the tray does.
    // Signals that come before the event loop runs wait in the relay until it does.
    std::shared_ptr<qt::QtApplication> application;
    std::string signalError;
    const auto quitSignals = qt::QtQuitSignals::install(
        [&application](int signal) {
            TOVALO_DEBUG_LOG("App", "quit requested", {{"signal", signalName(signal)}});
            if (application) {
                application->terminate();
            }
        },
        &signalError);
    if (!quitSignals) {
        TOVALO_DEBUG_LOG("App", "signals end the process at once: " + signalError);
    }

    QDBusConnection sessionBus = QDBusConnection::sessionBus();
    if (sessionBus.isConnected() && sessionBus.interface() != nullptr &&
        sessionBus.interface()->isServiceRegistered(kIdentifier)) {
        std::string error;
        if (qt::QtControlService::requestReopen(sessionBus, &error)) {
            return 0;
        }
        fail("another instance is running but did not answer: " + error);
        return 1;
    }

    // Declared before everything it serves, so it goes last: the bus name is released only once
    // the pinned windows are closed and the telemetry is on disk, and whoever waits for the name
    // to go (`tovalo ctl quit`, a new launch) finds this process done.
    std::unique_ptr<qt::QtControlService> control;

    const XdgPaths paths;
    const auto configDir = paths.tovaloConfigDir();
    if (!configDir) {
        fail("no home directory and no XDG_CONFIG_HOME; cannot keep settings");
        return 1;
    }

    Error error;
    auto connection = x11::Connection::open("", &error);
    if (!connection) {
        fail(error.description + " (is DISPLAY set? try scripts/demo for a private desktop)");
        return 1;
    }

    // Every managed window of ours names the program's desktop entry, however it was made.
    qt::QtDesktopFileWatch desktopFileWatch(connection);
    app.installEventFilter(&desktopFileWatch);

    auto mainThread = std::make_shared<qt::QtMainThreadExecutor>();
    auto runtime = DispatchRuntime::makeThreaded(mainThread);
    auto defaultCenter = std::make_shared<NotificationCenter>("default");
    auto workspaceCenter = std::make_shared<NotificationCenter>("workspace");
    auto distributedCenter = std::make_shared<NotificationCenter>("distributed");

    auto events = x11::X11EventSource::make(connection);
    auto reader = std::make_shared<x11::ClientWindowReader>(connection);
    auto entries = x11::DesktopEntryIndex::loadFromEnvironment();
    auto windowServer = std::make_shared<x11::X11WindowServer>(reader, entries);
    auto screens = std::make_shared<x11::X11Screens>(reader);
    screens->setScaleProvider([](const x11::Monitor& monitor) { return scaleOf(monitor.frame); });
    auto workspace = std::make_shared<x11::X11Workspace>(reader, entries);
    auto workspaceEvents =
        std::make_shared<x11::X11WorkspaceEvents>(events, reader, workspace, workspaceCenter);
    auto accessibility = std::make_shared<x11::X11AccessibilityService>(events, reader, runtime);
    // The overlay composites frames on the server; TOVALO_FRAME_PATH=pixels reads every frame
    // into this process instead (for comparing the two paths).
    const char* framePath = std::getenv("TOVALO_FRAME_PATH");
    const auto delivery = framePath && std::string_view(framePath) == "pixels"
                              ? x11::FrameDelivery::clientPixels
                              : x11::FrameDelivery::serverSurfaces;
    auto capture = x11::X11CaptureService::create("", runtime, entries, &error, delivery);
    if (!capture) {
        fail("cannot capture windows on this X server: " + error.description);
        return 1;
    }

    auto windowFactory = std::make_shared<qt::QtWindowFactory>(runtime);
    application = std::make_shared<qt::QtApplication>(windowFactory, defaultCenter, connection);
    // The main window's pages are set on the host once the composition root exists.
    auto mainWindowHost = qt::QtMainWindowHost::make(runtime, reader);
    application->setMainWindowHost(mainWindowHost);
    qt::QtSystemEvents systemEvents({workspaceCenter, distributedCenter});
    qt::QtX11EventPump pump(events, workspaceEvents);

    auto store = std::make_shared<FilePreferencesStore>(*configDir + "/preferences.json",
                                                        defaultCenter.get(), runtime->clock());
    const auto telemetry = TelemetryConfig::load(*configDir, XdgPaths::processEnvironment());
    auto http = std::make_shared<CurlHttpClient>();
    const std::string release = std::string("tovalo@") + TOVALO_VERSION + "+" + kBuildNumber;
    LinuxErrorReportingClient::Config reportingConfig;
    reportingConfig.spoolDirectory =
        LinuxErrorReportingClient::defaultSpoolDirectory(paths).value_or("");
    reportingConfig.endpointOverride = telemetry.errorReportingEndpointOverride;
    reportingConfig.release = release;
    auto errorReporting =
        std::make_shared<LinuxErrorReportingClient>(runtime, *http, reportingConfig);
    LinuxAnalyticsClient::Settings analyticsSettings;
    analyticsSettings.stateDirectory = paths.stateHome().value_or("") + "/tovalo/analytics";
    analyticsSettings.defaultServerUrl = telemetry.analyticsServerUrl;
    auto analytics = std::make_shared<LinuxAnalyticsClient>(runtime, *http, analyticsSettings);
    auto bundleInfo = std::make_shared<LinuxBundleInfo>(kIdentifier, TOVALO_VERSION, kBuildNumber);

    PlatformPorts ports;
    ports.runtime = runtime;
    ports.defaultCenter = defaultCenter;
    ports.workspaceCenter = workspaceCenter;
    ports.distributedCenter = distributedCenter;
    ports.preferences = store;
    ports.windowServer = windowServer;
    ports.screens = screens;
    ports.windowFactory = windowFactory;
    ports.workspace = workspace;
    ports.application = application;
    // The picker follows the same compositing watch as the panels (held through the factory).
    ports.selectionSurfaces = std::make_shared<qt::QtSelectionSurfaces>(
        std::shared_ptr<qt::QtCompositingWatch>(windowFactory, &windowFactory->compositing()));
    ports.bundleInfo = bundleInfo;
    ports.operatingSystem = std::make_shared<LinuxOperatingSystemInfo>();
    auto desktopAppearance =
        std::make_shared<qt::QtDesktopAppearance>(distributedCenter, sessionBus);
    ports.desktopAppearance = desktopAppearance;
    ports.symbolLookup = std::make_shared<qt::QtSymbolLookup>();
    ports.translator = std::make_shared<qt::QtTranslator>();
    ports.textMetrics = std::make_shared<qt::QtTextMetrics>();
    ports.captureService = capture;
    ports.videoLayerFactory = std::make_shared<qt::QtVideoLayerFactory>();
    ports.accessibility = accessibility;
    ports.errorReportingClient = errorReporting;
    ports.analyticsClient = analytics;
    ports.hasher = std::make_shared<OpenSslHasher>();
    ports.hardwareIdentity = std::make_shared<MachineIdIdentity>();
    ports.uncaughtExceptionHooks = std::make_shared<TerminateHandlerHooks>();
    ports.permissions = std::make_shared<x11::X11Permissions>(connection);
    // Without XKB there are no global shortcuts; everything else works.
    Error keymapError;
    auto keymap = x11::Keymap::load(connection, &keymapError);
    if (keymap) {
        ports.hotkeys = std::make_shared<x11::X11Hotkeys>(events, keymap);
        ports.keyboardLayout = keymap;
    } else {
        fail("global shortcuts are unavailable: " + keymapError.description);
    }
    auto statusMenu = std::make_shared<qt::QtStatusMenu>(keymap);
    ports.statusMenu = statusMenu;
    // Updates only when the build names a feed and its key; otherwise they come from the package
    // manager and nothing ever asks the network.
    const auto updateConfig = UpdateConfig::builtIn();
    const auto updateDirectory = paths.cacheHome();
    if (updateConfig.isEnabled() && updateDirectory) {
        if (auto verifier = OpenSslEd25519Verifier::fromBase64(updateConfig.publicKey)) {
            auto presenter = std::make_shared<qt::QtUpdatePresenter>(
                [weakMenu = std::weak_ptr<qt::QtStatusMenu>(statusMenu)]() -> QSystemTrayIcon* {
                    const auto menu = weakMenu.lock();
                    return menu ? menu->trayIcon() : nullptr;
                });
            UpdateCheck check({.feedUrl = updateConfig.feedUrl,
                               .currentVersion = TOVALO_VERSION,
                               // Feeds and packages may sit behind redirects.
                               .http = std::make_shared<RedirectFollowingHttpClient>(
                                   std::make_shared<CurlHttpClient>()),
                               .parser = std::make_shared<LibxmlUpdateFeedParser>(),
                               .verifier = std::make_shared<OpenSslEd25519Verifier>(*verifier),
                               .installer = std::make_shared<XdgPackageInstaller>(
                                   *updateDirectory + "/tovalo/updates")});
            ports.updateChecker = FeedUpdateChecker::make(runtime, std::move(check),
                                                          std::move(presenter), ports.translator);
        } else {
            fail("the build's update key is not a Base64 Ed25519 key: update checks are off");
        }
    }
    ports.mainWindowHost = mainWindowHost;
    if (auto executable = XdgAutostart::currentExecutable()) {
        ports.launchAtLogin = std::make_shared<XdgAutostart>(
            paths, *executable, std::string(kIdentifier) + ".desktop", kTovaloDesktopEntryText);
    }
    ports.installedApplications =
        std::make_shared<x11::X11InstalledApplications>(entries->dataDirectories());
    ports.urlOpener = std::make_shared<qt::QtUrlOpener>();
    ports.makerLinks = {TOVALO_HOME_PAGE_URL, TOVALO_SUPPORT_EMAIL};
    ports.errorReportingDsn = telemetry.errorReportingDsn;
    ports.analyticsToken = telemetry.analyticsToken;

    auto root = std::make_unique<CompositionRoot>(ports, AppComponents{});
    auto delegate = root->appDelegate();
    mainWindowHost->setPageFactory(TabBarType::windowSnapshot, qt::windowsPageFactory(*root));
    // Each opening of the main window draws fresh screens; the page widget keeps them.
    mainWindowHost->setPageFactory(TabBarType::generalSettings, qt::settingsPageFactory(*root));
    if (root->updateSettings()) {
        mainWindowHost->setPageFactory(TabBarType::about, qt::aboutPageFactory(*root));
    }
    // The widgets (tray menu, picker HUD) paint in the chosen theme; set through the desktop
    // appearance so the palette fallback keeps reading the desktop's own colours.
    qt::QtPaletteBinding paletteBinding({.store = store,
                                         .defaultCenter = defaultCenter,
                                         .runtime = runtime,
                                         .themeManager = root->themeManager(),
                                         .operatingSystem = ports.operatingSystem},
                                        [desktopAppearance](const QPalette& palette) {
                                            desktopAppearance->setApplicationPalette(palette);
                                        });
    windowFactory->setOverlayControlsMaker(
        [weakManager = std::weak_ptr<PinnedWindowManager>(root->pinnedWindowManager()),
         analytics = root->analytics(), translator = ports.translator,
         weakDelegate = std::weak_ptr<AppDelegate>(delegate)](
            const std::shared_ptr<PinnedOverlayView>& view) -> std::shared_ptr<OverlayControls> {
            auto manager = weakManager.lock();
            if (!manager) {
                return nullptr;
            }
            return OverlayControls::create(view, manager->autoUnpinCountdown(view->windowID()),
                                           {.analytics = analytics,
                                            .translator = translator,
                                            .showMainWindow = [weakDelegate] {
                                                if (auto strong = weakDelegate.lock()) {
                                                    strong->showMainWindow();
                                                }
                                            }});
        });

    auto commands = ControlCommands::create({
        .runtime = runtime,
        .pinnedWindowManager = root->pinnedWindowManager(),
        .captureContextProvider = root->captureContextProvider(),
        .windowServerInfo = root->windowServerInfo(),
        .bundleInfo = bundleInfo,
        .pinningCommands = root->pinningCommandController(),
        .permissions = ports.permissions,
        .preferences = store,
    });
    control = std::make_unique<qt::QtControlService>(
        commands, delegate,
        // A second launch is a request for the main window: the overlays do not count.
        [mainWindowHost] {
            for (const auto& window : mainWindowHost->openWindows()) {
                if (window->isVisible()) {
                    return true;
                }
            }
            return false;
        },
        [application] { application->terminate(); }, sessionBus);
    switch (control->registerOnBus()) {
        case qt::QtControlService::Registration::registered:
            break;
        case qt::QtControlService::Registration::nameTaken: {
            std::string reason;
            return qt::QtControlService::requestReopen(sessionBus, &reason) ? 0 : 1;
        }
        case qt::QtControlService::Registration::unavailable:
            TOVALO_DEBUG_LOG("App", "no session bus: running without the control interface");
            break;
    }

    // Every way out runs this once: the tray, `tovalo ctl quit`, a signal, the session's end.
    // Held weakly: the delegate's pinned windows hold the application.
    application->setTerminationHandler([weakDelegate = std::weak_ptr<AppDelegate>(delegate)] {
        qt::QtQuitSignals::armQuitDeadline(kQuitDeadline);
        if (auto steps = weakDelegate.lock()) {
            steps->applicationWillTerminate();
        }
    });
    delegate->prepareApplication();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    const int code = QApplication::exec();

    // Overlays and sessions go while the loop's objects still exist; the telemetry clients,
    // destroyed on return, write what they hold; the control name goes after them.
    control->withdraw();
    root.reset();
    return code;
}

}  // namespace tovalo
