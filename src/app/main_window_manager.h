#pragma once

// The main window's life: shown at every launch, on reopen, from the tray, the shortcut, an
// overlay's menu and `tovalo ctl show`; kept to one window on the desktop the user looks at
// (a copy left on another virtual desktop is closed and a new one opens here); placed where it
// last closed ("mainWindowFrame", the content rectangle) or, the first time, 800 × 600 on the
// main screen; its view tree made for each opening and released when it closes; painted in the
// current theme. Each showing activates the program, drops the cached window list and asks the
// thumbnail screen for a fresh one, and sends "App - Main Window Shown". The window itself is
// reached through the MainWindowHost port. Built by the composition root; main thread.

#include <functional>
#include <memory>

#include "app/main_window_controller.h"
#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "platform/application.h"
#include "platform/main_window_host.h"
#include "platform/screens.h"
#include "prefs/theme_manager.h"
#include "telemetry/analytics_tracker.h"

namespace tovalo {

class MainWindowManager final : public MainWindowController,
                                public std::enable_shared_from_this<MainWindowManager> {
  public:
    // The title the main window is recognised by, everywhere.
    static constexpr const char* kTitle = "Tovalo";

    // All required except where marked.
    struct Dependencies {
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<MainWindowHost> host;
        std::shared_ptr<Application> application;
        std::shared_ptr<Screens> screens;
        std::shared_ptr<PreferencesStore> preferences;
        // Receives "requestSnapshotRefresh".
        std::shared_ptr<NotificationCenter> defaultCenter;
        std::shared_ptr<ThemeManager> themeManager;
        std::shared_ptr<AnalyticsTracker> analytics;
        // The view tree of one opening (normally a MainView).
        std::function<std::shared_ptr<WindowContent>()> makeContent;
        // Optional: forgets the cached list of windows, so the next read is fresh.
        std::function<void()> invalidateContentCache{};
    };

    static std::shared_ptr<MainWindowManager> create(Dependencies dependencies);
    MainWindowManager(const MainWindowManager&) = delete;
    MainWindowManager& operator=(const MainWindowManager&) = delete;

    void showMainWindow() override;
    bool isMainWindowVisible() const override;
    [[nodiscard]] ObserverToken observeWindowsBecomingKey() override;
    bool closeMainWindowForSelection() override;
    void applyThemeToMainWindow() override;

    // The main window while it exists.
    const MainWindowSurfaceRef& mainWindow() const { return mainWindow_; }
    // Closes the main window as its close button does; nothing when there is none.
    void performCloseMainWindow();

  private:
    explicit MainWindowManager(Dependencies dependencies);

    // The window delegate's answer (always yes): saves the frame, releases the view tree and
    // turns the program into an accessory, or, while a selection starts, activates it.
    bool windowShouldClose(const MainWindowSurfaceRef& sender);
    void windowBecameKey(const MainWindowSurfaceRef& window);
    // Makes `window` the main window and follows its closing.
    void adopt(const MainWindowSurfaceRef& window);
    void mainWindowWillClose(const MainWindowSurface* window);
    // What the window manager does not draw itself: the title and the themed background.
    void configureChrome(const MainWindowSurfaceRef& window);
    void applyTheme(const MainWindowSurfaceRef& window);
    void bringForward(const MainWindowSurfaceRef& window);
    void storeFrame(const MainWindowSurface& window);

    Dependencies deps_;
    MainWindowSurfaceRef mainWindow_;
    Subscription mainWindowWillClose_;
    bool closingForSelection_ = false;
};

}  // namespace tovalo
