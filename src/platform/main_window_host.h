#pragma once

// Port: the program's main window, a normal top-level window of the window manager (title bar,
// borders, task-bar entry) that shows the main view. As a PlatformWindow its frame is the content
// rectangle, the area inside the window manager's decorations, in screen coordinates (bottom-left
// origin of the primary display, points); the backend converts. The host owns every main window
// while it is open and lists it in Application::windows() too, so whatever closes windows by
// their title finds it. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/subscription.h"
#include "platform/platform_window.h"

namespace tovalo {

// What the window paints behind its content: light or dark, and the background colour as sRGB
// components 0..1.
struct MainWindowLook {
    bool isDark = false;
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;

    friend bool operator==(const MainWindowLook&, const MainWindowLook&) = default;
};

class MainWindowSurface : public PlatformWindow {
  public:
    // On the desktop the user looks at now: the current virtual desktop, or all of them.
    virtual bool isOnActiveDesktop() const = 0;
    virtual void setMinimumContentSize(Size size) = 0;
    virtual Size minimumContentSize() const = 0;
    // The window's delegate: asked when the user closes the window (or performClose does);
    // answering false keeps it open. Without one the window just closes.
    virtual void setShouldClose(std::function<bool()> shouldClose) = 0;
    // Closes the window as its close button does, asking shouldClose first.
    virtual void performClose() = 0;
    virtual void applyLook(const MainWindowLook& look) = 0;
};

using MainWindowSurfaceRef = std::shared_ptr<MainWindowSurface>;

class MainWindowHost {
  public:
    virtual ~MainWindowHost() = default;

    // A new window with this content rectangle and title, not shown yet.
    virtual MainWindowSurfaceRef makeMainWindow(const Rect& contentRect,
                                                const std::string& title) = 0;
    // The main windows still open, front to back.
    virtual std::vector<MainWindowSurfaceRef> mainWindows() const = 0;
    // Runs `observer` in a later turn of the main queue each time a main window becomes the key
    // (focused) window.
    [[nodiscard]] virtual Subscription observeWindowBecameKey(
        std::function<void(const MainWindowSurfaceRef&)> observer) = 0;
};

}  // namespace tovalo
