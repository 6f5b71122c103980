/*
 * Builds the whole object graph in the constructor, in the order each piece's inputs need: shared
 * state and managers, the telemetry objects, the window-server and capture sources, the stream and
 * overlay factories, the pinned window manager, the picker, the main window, the shell pieces and
 * finally the application delegate. Each default part is made only when AppComponents leaves its
 * slot empty and the ports it needs exist. The result is written back into components_, so later
 * steps and the delegate see supplied and built parts alike. Callbacks handed to long-lived
 * objects hold weak pointers to the root's members, so they answer empty instead of keeping a
 * member alive.
 */
#include "app/composition_root.h"

#include <utility>

#include "app/stored_shortcut.h"
#include "app/update_settings_controller.h"
#include "capture/app_activator.h"
#include "capture/default_window_stream_controller_factory.h"
#include "pinning/overlay_suspension.h"
#include "pinning/pinned_overlay_view_factory.h"
#include "screens/main_view.h"
#include "telemetry/analytics_event.h"

namespace tovalo {

namespace {

// The telemetry types refer to their ports by reference; each instance keeps the ports it refers
// to alive, so a component still holding it after the root is gone never reaches a dead port.
template <typename T, typename... Kept>
std::shared_ptr<T> keepingAlive(T* instance, Kept... kept) {
    // The deleter captures a copy of each kept pointer, so those ports stay owned for as long as
    // the deleter exists. It deletes the instance before the copies can be released, so the
    // instance never outlives the ports it refers to. The fold expression only names each capture.
    return std::shared_ptr<T>(instance, [... kept = std::move(kept)](T* doomed) {
        delete doomed;
        (static_cast<void>(kept), ...);
    });
}

}  // namespace

// Order matters throughout, because each create call takes objects made above it. The device
// identifier takes a reference to the error reporter, and the pinned window manager takes the
// factories filled in below, so moving a step above its inputs passes an empty pointer.
CompositionRoot::CompositionRoot(PlatformPorts ports, AppComponents components)
    : ports_(std::move(ports)), components_(std::move(components)) {
    // AppState takes these ports by reference and relies on ports_ being released after it.
    appState_ = AppState::create(*ports_.preferences, *ports_.defaultCenter);
    localization_ = LocalizationManager::create({.store = ports_.preferences,
                                                 .defaultCenter = ports_.defaultCenter,
                                                 .appState = appState_,
                                                 .translator = ports_.translator,
                                                 .system = ports_.operatingSystem},
                                                *ports_.runtime);
    themeManager_ =
        ThemeManager::create({ports_.preferences, ports_.defaultCenter, ports_.distributedCenter,
                              ports_.runtime, ports_.desktopAppearance});

    // ErrorReporter holds the client and hooks by reference, so keepingAlive has the reporter's
    // own shared pointer own those two ports, not only ports_.
    errorReporter_ =
        keepingAlive(new ErrorReporter(*ports_.errorReportingClient, *ports_.uncaughtExceptionHooks,
                                       ports_.errorReportingDsn),
                     ports_.errorReportingClient, ports_.uncaughtExceptionHooks);
    analytics_ = keepingAlive(new AnalyticsTracker(*ports_.analyticsClient, ports_.analyticsToken),
                              ports_.analyticsClient);
    // The error reporter is kept alive here too, because DeviceIDProvider refers to it by
    // reference as well as to three ports.
    deviceIDProvider_ =
        keepingAlive(new DeviceIDProvider(*ports_.hardwareIdentity, *ports_.hasher,
                                          *ports_.preferences, *errorReporter_),
                     ports_.hardwareIdentity, ports_.hasher, ports_.preferences, errorReporter_);

    windowServerInfo_ = WindowServerInfo::create(ports_.windowServer, ports_.runtime);
    // The window-info lookup holds only a weak pointer, so the capture context provider does not
    // extend WindowServerInfo's life. Once it is released, every lookup answers nullopt.
    std::weak_ptr<WindowServerInfo> weakInfo = windowServerInfo_;
    auto windowInfo = [weakInfo](WindowID windowID) -> std::optional<ValueMap> {
        auto info = weakInfo.lock();
        return info ? info->windowInfo(windowID) : std::nullopt;
    };
    captureContextProvider_ = WindowCaptureContextProvider::create({
        .runtime = ports_.runtime,
        .captureService = ports_.captureService,
        .windowInfo = windowInfo,
        .workspace = ports_.workspace,
        .bundleInfo = ports_.bundleInfo,
        .preferences = ports_.preferences,
        .defaultCenter = ports_.defaultCenter,
        .errorReporter = errorReporter_,
    });
    // The registry is always built and exposed, but only the default stream controller factory
    // below is given it; a supplied factory does not receive it here.
    streamRegistry_ = std::make_shared<WindowStreamRegistry>(*ports_.runtime);
    // The default factory is made only when none was supplied. Its stop diagnostics read bounds,
    // info and cached content through weak pointers, and each answers nullopt once its source is
    // gone.
    if (!components_.streamControllerFactory) {
        std::weak_ptr<WindowCaptureContextProvider> weakProvider = captureContextProvider_;
        StreamStopDiagnosticsSources diagnostics{
            .windowBounds = [weakInfo](WindowID windowID) -> std::optional<Rect> {
                auto info = weakInfo.lock();
                return info ? info->windowBounds(windowID) : std::nullopt;
            },
            .windowInfo = windowInfo,
            .cachedContent = [weakProvider]() -> std::optional<FilteredShareableContent> {
                auto provider = weakProvider.lock();
                return provider ? provider->currentContent() : std::nullopt;
            },
        };
        // Written back into components_ so the pinned window manager below takes the same factory
        // whether it was supplied or built.
        components_.streamControllerFactory =
            std::make_shared<DefaultWindowStreamControllerFactory>(
                WindowStreamController::Dependencies{
                    .runtime = ports_.runtime,
                    .captureService = ports_.captureService,
                    .errorReporter = errorReporter_,
                    .diagnostics = std::move(diagnostics),
                    .registry = streamRegistry_,
                    .contextProvider = captureContextProvider_,
                    .workspace = ports_.workspace,
                    .pinnedWindows = {},
                    .videoLayerFactory = ports_.videoLayerFactory,
                });
    }

    // A supplied overlay factory replaces this default entirely, including the AppActivator and
    // OverlaySuspension that exist only inside it.
    if (!components_.overlayContentFactory) {
        components_.overlayContentFactory =
            std::make_shared<PinnedOverlayViewFactory>(PinnedOverlayView::Dependencies{
                .runtime = ports_.runtime,
                .preferences = ports_.preferences,
                .defaultCenter = ports_.defaultCenter,
                .workspaceCenter = ports_.workspaceCenter,
                .screens = ports_.screens,
                .application = ports_.application,
                .workspace = ports_.workspace,
                .accessibility = ports_.accessibility,
                .windowServerInfo = windowServerInfo_,
                .appActivator = std::make_shared<AppActivator>(AppActivator::Dependencies{
                    .accessibility = ports_.accessibility,
                    .windowServerInfo = windowServerInfo_,
                    .errorReporter = errorReporter_,
                }),
                .contextProvider = captureContextProvider_,
                .suspension = std::make_shared<OverlaySuspension>(*ports_.defaultCenter),
            });
    }

    // Built only after both factories are settled, since it takes them from components_. Its
    // cachedContent reads the capture provider's current content through a weak pointer.
    pinnedWindowManager_ = PinnedWindowManager::create({
        .runtime = ports_.runtime,
        .windowFactory = ports_.windowFactory,
        .screens = ports_.screens,
        .workspace = ports_.workspace,
        .application = ports_.application,
        .defaultCenter = ports_.defaultCenter,
        .appState = appState_,
        .streamControllerFactory = components_.streamControllerFactory,
        .overlayContentFactory = components_.overlayContentFactory,
        .cachedContent = [weakProvider = std::weak_ptr(captureContextProvider_)]()
            -> std::optional<FilteredShareableContent> {
            auto provider = weakProvider.lock();
            return provider ? provider->currentContent() : std::nullopt;
        },
        .windowServerInfo = windowServerInfo_,
    });
    // The picker is built only when none is supplied and the ports bring selection surfaces. A
    // supplied picker leaves windowSelection_ null, so the accessor reports only a built one.
    if (!components_.windowSelection && ports_.selectionSurfaces) {
        std::weak_ptr<WindowCaptureContextProvider> weakProvider = captureContextProvider_;
        windowSelection_ = WindowSelectionController::make({
            .runtime = ports_.runtime,
            .screens = ports_.screens,
            .windowServerInfo = windowServerInfo_,
            .pickerContent = [weakProvider]() -> std::optional<PickerShareableContent> {
                auto provider = weakProvider.lock();
                return provider ? provider->currentPickerContent() : std::nullopt;
            },
            .pinnedWindows = pinnedWindowManager_,
            .workspace = ports_.workspace,
            .application = ports_.application,
            .defaultCenter = ports_.defaultCenter,
            .surfaces = ports_.selectionSurfaces,
            .translator = ports_.translator,
            .textMetrics = ports_.textMetrics,
            // The pinning commands close the main window before they start a selection.
            .closeMainWindow = {},
        });
        // Stored in the components too, because buildShell checks components_.windowSelection
        // before it makes pinning commands.
        components_.windowSelection = windowSelection_;
    }

    // The main window comes first: the pinning commands and status menu built in buildShell take
    // components_.mainWindow, which would still be empty the other way round.
    buildMainWindow();
    buildShell();

    // The about screen's settings are always built; an update controller wrapping them is made
    // only when AppComponents supplies none.
    updateSettings_ =
        std::make_shared<AboutUpdateSettings>(ports_.preferences, ports_.updateChecker);
    if (!components_.updates) {
        components_.updates = std::make_shared<UpdateSettingsController>(updateSettings_);
    }

    // Built last, from the final components_, so it sees each supplied or built part; any slot may
    // still be null when its ports were missing.
    appDelegate_ = AppDelegate::create({
        .runtime = ports_.runtime,
        .defaultCenter = ports_.defaultCenter,
        .workspaceCenter = ports_.workspaceCenter,
        .distributedCenter = ports_.distributedCenter,
        .preferences = ports_.preferences,
        .operatingSystem = ports_.operatingSystem,
        .bundleInfo = ports_.bundleInfo,
        .appState = appState_,
        .localization = localization_,
        .errorReporter = errorReporter_,
        .analytics = analytics_,
        .deviceIDProvider = deviceIDProvider_,
        .pinnedWindowManager = pinnedWindowManager_,
        .statusItem = components_.statusItem,
        .shortcuts = components_.shortcuts,
        .mainWindow = components_.mainWindow,
        .updates = components_.updates,
        .pinningCommands = components_.pinningCommands,
        .mainMenu = components_.mainMenu,
    });
}

// Three steps in dependency order: pinning commands need a picker and permissions, the status menu
// needs pinning commands, and the shortcuts notify the status menu. Reordering leaves later steps
// without their inputs.
void CompositionRoot::buildShell() {
    std::weak_ptr<WindowCaptureContextProvider> weakProvider = captureContextProvider_;
    std::weak_ptr<PinnedWindowManager> weakManager = pinnedWindowManager_;

    if (!components_.pinningCommands && ports_.permissions && components_.windowSelection) {
        pinningCommandController_ = PinningCommandController::create({
            .runtime = ports_.runtime,
            .permissions = ports_.permissions,
            .application = ports_.application,
            .refreshContent =
                [weakProvider](auto done) {
                    if (auto provider = weakProvider.lock()) {
                        provider->refreshContent(
                            [done](const std::optional<FilteredShareableContent>& content, bool) {
                                done(content);
                            });
                    }
                },
            .picker = components_.windowSelection,
            .pinnedWindowManager = pinnedWindowManager_,
            .analytics = analytics_,
            .mainWindow = components_.mainWindow,
        });
        components_.pinningCommands = pinningCommandController_;
    }

    if (!components_.statusItem && ports_.statusMenu && components_.pinningCommands) {
        // Copied out of ports_ so the shortcut lookup below does not reach through the root.
        auto preferences = ports_.preferences;
        statusMenuController_ = StatusMenuController::create({
            .runtime = ports_.runtime,
            .statusMenu = ports_.statusMenu,
            .translator = ports_.translator,
            .textMetrics = ports_.textMetrics,
            .symbolLookup = ports_.symbolLookup,
            .preferences = ports_.preferences,
            .defaultCenter = ports_.defaultCenter,
            .currentContent = [weakProvider]() -> std::optional<FilteredShareableContent> {
                auto provider = weakProvider.lock();
                return provider ? provider->currentContent() : std::nullopt;
            },
            .refreshContent =
                [weakProvider](StatusMenuController::RefreshCompletion done) {
                    if (auto provider = weakProvider.lock()) {
                        provider->refreshContent(std::move(done));
                    }
                },
            .listContext =
                {
                    .isExcluded =
                        [weakProvider](const SCWindow& window) {
                            // Once the provider is gone, no window counts as excluded.
                            auto provider = weakProvider.lock();
                            return provider && provider->isExcluded(window);
                        },
                    .pinnedDisplayID =
                        [weakManager](WindowID windowID) -> std::optional<DisplayID> {
                        auto manager = weakManager.lock();
                        return manager ? manager->pinnedDisplayID(windowID) : std::nullopt;
                    },
                    // Read from the manager once per listing.
                    .isPinned = {},
                },
            .workspace = ports_.workspace,
            .pinnedWindowManager = pinnedWindowManager_,
            .commands = components_.pinningCommands,
            .application = ports_.application,
            .analytics = analytics_,
            .keyboardLayout = ports_.keyboardLayout,
            .shortcut =
                [preferences](std::string_view name) { return storedShortcut(*preferences, name); },
            .mainWindow = components_.mainWindow,
        });
        components_.statusItem = statusMenuController_;
    }

    // The shortcut controller notifies only statusMenuController_, through a weak pointer. When
    // the status item was supplied or no status menu port exists, that pointer is null, and a
    // shortcut change refreshes no menu key equivalents.
    if (!components_.shortcuts && ports_.hotkeys) {
        std::weak_ptr<StatusMenuController> weakMenu = statusMenuController_;
        shortcutController_ = ShortcutController::create({
            .runtime = ports_.runtime,
            .preferences = ports_.preferences,
            .defaultCenter = ports_.defaultCenter,
            .hotkeys = ports_.hotkeys,
            .shortcutsChanged =
                [weakMenu] {
                    if (auto menu = weakMenu.lock()) {
                        menu->updateShortcutKeyEquivalents();
                    }
                },
        });
        components_.shortcuts = shortcutController_;
    }
}

// Does nothing when a main window is supplied or the ports bring no host, leaving
// mainWindowManager_ null.
void CompositionRoot::buildMainWindow() {
    if (components_.mainWindow || !ports_.mainWindowHost) {
        return;
    }
    std::weak_ptr<WindowCaptureContextProvider> weakProvider = captureContextProvider_;
    std::weak_ptr<AnalyticsTracker> weakAnalytics = analytics_;
    // The view dependencies are copied into makeContent, so each call builds a fresh MainView from
    // the same inputs. The tab callback records the new and previous tab by their analytics names
    // and stays silent once analytics is gone.
    MainView::Dependencies view{
        .runtime = ports_.runtime,
        .store = ports_.preferences,
        .defaultCenter = ports_.defaultCenter,
        .appState = appState_,
        .themeManager = themeManager_,
        .translator = ports_.translator,
        .operatingSystem = ports_.operatingSystem,
        .onTabChanged =
            [weakAnalytics](TabBarType tab, TabBarType previous) {
                if (auto analytics = weakAnalytics.lock()) {
                    analytics->track(AnalyticsEvent::navigationTabSelected,
                                     {{"tab", std::string(analyticsName(tab))},
                                      {"previous_tab", std::string(analyticsName(previous))}});
                }
            },
    };
    mainWindowManager_ = MainWindowManager::create({
        .runtime = ports_.runtime,
        .host = ports_.mainWindowHost,
        .application = ports_.application,
        .screens = ports_.screens,
        .preferences = ports_.preferences,
        .defaultCenter = ports_.defaultCenter,
        .themeManager = themeManager_,
        .analytics = analytics_,
        .makeContent = [view]() -> std::shared_ptr<WindowContent> {
            return MainView::create(view);
        },
        .invalidateContentCache =
            [weakProvider] {
                if (auto provider = weakProvider.lock()) {
                    provider->invalidateCache();
                }
            },
    });
    components_.mainWindow = mainWindowManager_;
}

// Members are released in reverse declaration order: the application delegate first, the ports
// last.
CompositionRoot::~CompositionRoot() = default;

}  // namespace tovalo
