#pragma once

// Makes main windows on the simulated desktop (SimMainWindow), each on the desktop current when
// it is made, and keeps them while they are open. Became-key observers hear of a window made key
// in a later turn of the main queue. Tests may make a second window through it, as a race of two
// launches would. Main thread.

#include <memory>
#include <vector>

#include "base/dispatch_runtime.h"
#include "base/observer_list.h"
#include "platform/main_window_host.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_main_window.h"

namespace tovalo::sim {

class SimMainWindowHost final : public MainWindowHost,
                                public std::enable_shared_from_this<SimMainWindowHost> {
  public:
    static std::shared_ptr<SimMainWindowHost> make(std::shared_ptr<SimDesktop> desktop);

    MainWindowSurfaceRef makeMainWindow(const Rect& contentRect, const std::string& title) override;
    std::vector<MainWindowSurfaceRef> mainWindows() const override;
    [[nodiscard]] Subscription observeWindowBecameKey(
        std::function<void(const MainWindowSurfaceRef&)> observer) override;

    // Every main window made, open or closed, oldest first.
    const std::vector<std::shared_ptr<SimMainWindow>>& madeWindows() const { return made_; }
    // The open ones, front to back, as the concrete type.
    std::vector<std::shared_ptr<SimMainWindow>> openWindows() const;

    // Called by a window made key.
    void windowBecameKey(const std::shared_ptr<SimMainWindow>& window);

  private:
    explicit SimMainWindowHost(std::shared_ptr<SimDesktop> desktop);

    const std::shared_ptr<SimDesktop> desktop_;
    std::vector<std::shared_ptr<SimMainWindow>> made_;
    ObserverList<std::function<void(const MainWindowSurfaceRef&)>> becameKeyObservers_;
};

}  // namespace tovalo::sim
