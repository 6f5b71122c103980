/*
 * Tracks the one main window, recognised by its title kTitle, and switches the application between
 * regular and accessory activation as it opens and closes. showMainWindow reuses a titled window
 * on the active desktop, or closes the other titled ones and builds a new window; adopt stores it
 * in mainWindow_ and subscribes to its will-close notice. A close through windowShouldClose or,
 * failing that, mainWindowWillClose stores the frame, drops the content and forgets the window.
 * closeMainWindowForSelection sets closingForSelection_ around performClose so that close keeps
 * the application active for the picker.
 */
#include "app/main_window_manager.h"

#include <utility>

#include "app/main_window_placement.h"
#include "prefs/app_styles.h"
#include "prefs/notification_name.h"
#include "prefs/preferences.h"
#include "screens/main_view.h"
#include "telemetry/analytics_event.h"

namespace tovalo {

MainWindowManager::MainWindowManager(Dependencies dependencies) : deps_(std::move(dependencies)) {}

// The constructor is private; owning the instance through a shared_ptr is what lets weak_from_this
// give the callbacks below a lockable pointer.
std::shared_ptr<MainWindowManager> MainWindowManager::create(Dependencies dependencies) {
    return std::shared_ptr<MainWindowManager>(new MainWindowManager(std::move(dependencies)));
}

void MainWindowManager::showMainWindow() {
    deps_.application->setActivationPolicy(ActivationPolicy::regular);

    for (const auto& window : deps_.host->mainWindows()) {
        // Only a titled window on the active desktop is reused: adopted, restyled, brought forward
        // and reported with source "existing".
        if (window->title() == kTitle && window->isOnActiveDesktop()) {
            adopt(window);
            configureChrome(window);
            bringForward(window);
            deps_.analytics->track(AnalyticsEvent::appMainWindowShown, {{"source", "existing"}});
            return;
        }
    }

    // What is left lies on other desktops; the window opens anew on this one.
    bool closedAny = false;
    for (const auto& window : deps_.host->mainWindows()) {
        if (window->title() == kTitle) {
            window->close();
            window->setContent(nullptr);
            closedAny = true;
        }
    }
    // Closing the adopted window may have switched the policy to accessory through
    // mainWindowWillClose, so the stale reference and its subscription are dropped and regular is
    // set again.
    if (closedAny) {
        mainWindow_.reset();
        mainWindowWillClose_.reset();
        deps_.application->setActivationPolicy(ActivationPolicy::regular);
    }

    // The stored frame and the current screens give the content rect; MainWindowPlacement decides
    // where it lands.
    const Rect contentRect = MainWindowPlacement::contentRect(
        Preferences::mainWindowFrame(*deps_.preferences), *deps_.screens);
    MainWindowSurfaceRef window = deps_.host->makeMainWindow(contentRect, kTitle);
    window->setMinimumContentSize(MainView::kMinimumSize);
    // Without a makeContent factory the window opens with no content.
    window->setContent(deps_.makeContent ? deps_.makeContent() : nullptr);
    std::weak_ptr<MainWindowManager> weak = weak_from_this();
    std::weak_ptr<MainWindowSurface> weakWindow = window;
    // Both the manager and the window are held weakly, so the handler keeps neither alive; when
    // either is gone the close is simply allowed.
    window->setShouldClose([weak, weakWindow] {
        auto self = weak.lock();
        auto sender = weakWindow.lock();
        return self && sender ? self->windowShouldClose(sender) : true;
    });
    configureChrome(window);
    adopt(window);
    bringForward(window);
    // Read after bringForward, so the reported width and height are those of the window as shown.
    const Size size = window->frame().size;
    deps_.analytics->track(AnalyticsEvent::appMainWindowShown,
                           {{"source", "created"}, {"width", size.width}, {"height", size.height}});

    // The window manager may restyle a window once it is mapped; paint it again after that.
    deps_.runtime->mainQueue()->async([weak, weakWindow] {
        auto self = weak.lock();
        auto shown = weakWindow.lock();
        // Skipped when the manager is gone or the window closed before this later turn ran.
        if (self && shown && !shown->isClosed()) {
            self->configureChrome(shown);
        }
    });
}

// Besides raising and activating, each show drops the cached content (when that hook is given) and
// asks for a fresh snapshot.
void MainWindowManager::bringForward(const MainWindowSurfaceRef& window) {
    window->makeKeyAndOrderFront();
    window->orderFrontRegardless();
    deps_.application->activate(true);
    if (deps_.invalidateContentCache) {
        deps_.invalidateContentCache();
    }
    deps_.defaultCenter->post(NotificationName::requestSnapshotRefresh);
}

bool MainWindowManager::isMainWindowVisible() const {
    // Visible means adopted, not closed and on screen; an unadopted titled window counts as not
    // visible.
    return mainWindow_ && !mainWindow_->isClosed() && mainWindow_->isVisible();
}

ObserverToken MainWindowManager::observeWindowsBecomingKey() {
    std::weak_ptr<MainWindowManager> weak = weak_from_this();
    return deps_.host->observeWindowBecameKey([weak](const MainWindowSurfaceRef& window) {
        if (auto self = weak.lock()) {
            self->windowBecameKey(window);
        }
    });
}

void MainWindowManager::windowBecameKey(const MainWindowSurfaceRef& window) {
    // Only an open window with the main title is adopted; any other window becoming key is
    // ignored.
    if (!window || window->isClosed() || window->title() != kTitle) {
        return;
    }
    adopt(window);
    configureChrome(window);
    // Two launches racing can leave two windows; the one the user is in stays.
    for (const auto& other : deps_.host->mainWindows()) {
        if (other != window && other->title() == kTitle) {
            other->close();
            other->setContent(nullptr);
        }
    }
}

void MainWindowManager::adopt(const MainWindowSurfaceRef& window) {
    // Adopting the same window again while its subscription is live is a no-op, so repeated key
    // changes do not stack observers; assigning a new token releases the old observer.
    if (mainWindow_ == window && mainWindowWillClose_.isActive()) {
        return;
    }
    mainWindow_ = window;
    std::weak_ptr<MainWindowManager> weak = weak_from_this();
    // The raw pointer only identifies which window is closing without keeping it alive;
    // mainWindowWillClose compares it with mainWindow_.
    mainWindowWillClose_ = window->observeWillClose([weak, closing = window.get()] {
        if (auto self = weak.lock()) {
            self->mainWindowWillClose(closing);
        }
    });
}

void MainWindowManager::mainWindowWillClose(const MainWindowSurface* window) {
    // A notice for a window no longer adopted (already handled by windowShouldClose, or replaced)
    // is ignored, so the frame is stored and the policy switched once.
    if (mainWindow_.get() != window) {
        return;
    }
    // Closed without asking the delegate (by a pin, or a window closing it by its title): the
    // frame and the view tree go as they would through the close button.
    const MainWindowSurfaceRef closing = std::exchange(mainWindow_, nullptr);
    storeFrame(*closing);
    closing->setContent(nullptr);
    deps_.application->setActivationPolicy(ActivationPolicy::accessory);
}

bool MainWindowManager::windowShouldClose(const MainWindowSurfaceRef& sender) {
    // Only the adopted window's frame is stored and forgotten; any other sender is still allowed
    // to close.
    if (sender == mainWindow_) {
        storeFrame(*sender);
        sender->setContent(nullptr);
        mainWindow_.reset();
        mainWindowWillClose_.reset();
    }
    if (closingForSelection_) {
        // The picker comes up in front of everything.
        deps_.application->activate(true);
    } else {
        deps_.application->setActivationPolicy(ActivationPolicy::accessory);
    }
    return true;
}

void MainWindowManager::storeFrame(const MainWindowSurface& window) {
    Preferences::setMainWindowFrame(*deps_.preferences, rectToString(window.frame()));
}

// With no adopted window nothing is closed and false is returned.
bool MainWindowManager::closeMainWindowForSelection() {
    if (!mainWindow_) {
        return false;
    }
    // The local copy keeps the window alive, since windowShouldClose resets mainWindow_ during
    // performClose; the result comes from the window itself, so a close that did not happen
    // returns false.
    const MainWindowSurfaceRef window = mainWindow_;
    closingForSelection_ = true;
    window->performClose();
    closingForSelection_ = false;
    return window->isClosed();
}

void MainWindowManager::performCloseMainWindow() {
    if (const MainWindowSurfaceRef window = mainWindow_) {
        window->performClose();
    }
}

void MainWindowManager::applyThemeToMainWindow() {
    if (mainWindow_) {
        applyTheme(mainWindow_);
    }
}

// Also restores kTitle, which every lookup in this manager relies on to recognise the main window.
void MainWindowManager::configureChrome(const MainWindowSurfaceRef& window) {
    // The title bar, its buttons and its colours belong to the window manager.
    applyTheme(window);
    if (window->title() != kTitle) {
        window->setTitle(kTitle);
    }
}

// The dark flag and background colour come from the effective theme combined with the current
// system theme.
void MainWindowManager::applyTheme(const MainWindowSurfaceRef& window) {
    const AppTheme theme = deps_.themeManager->effectiveTheme();
    const AppTheme systemTheme = deps_.themeManager->currentSystemTheme().get();
    const Color background = AppStyles::windowBackgroundColor(theme, systemTheme);
    window->applyLook(MainWindowLook{
        .isDark = AppStyles::appearance(theme, systemTheme) == Appearance::dark,
        .red = background.red,
        .green = background.green,
        .blue = background.blue,
    });
}

}  // namespace tovalo
