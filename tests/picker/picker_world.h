#pragma once

// The window picker on a simulated desktop and virtual time: the desktop starts with one
// 1440x900 display; tests open windows (each also offered by the picker's content unless told
// otherwise), start a selection, and drive the pointer and keys through the simulated surfaces.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "capture/window_server_info.h"
#include "picker/window_selection_controller.h"
#include "platform/sim/sim_application.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_screens.h"
#include "platform/sim/sim_selection_surfaces.h"
#include "platform/sim/sim_text_metrics.h"
#include "platform/sim/sim_translator.h"
#include "platform/sim/sim_window_server.h"
#include "platform/sim/sim_workspace.h"

namespace tovalo {

class FakePinnedWindows final : public PinnedWindowDirectory {
  public:
    bool isPinned(WindowID windowID) const override { return ids.contains(windowID); }
    void storeCachedSnapshot(WindowID, WindowSnapshotDetails) override {}
    std::set<WindowID> ids;
};

struct PickerWorld {
    enum class Offer { offered, excluded, notOffered };

    PickerWorld() {
        content = PickerShareableContent{};
        refreshDisplays();
        controller = WindowSelectionController::make({
            .runtime = runtime,
            .screens = desktop->screens(),
            .windowServerInfo = windowServerInfo,
            .pickerContent = [this] { return content; },
            .pinnedWindows = pinned,
            .workspace = desktop->workspace(),
            .application = desktop->application(),
            .defaultCenter = desktop->defaultCenter(),
            .surfaces = surfaces,
            .translator = translator,
            .textMetrics = std::make_shared<sim::SimTextMetrics>(),
            .closeMainWindow = [this] { ++mainWindowCloses; },
        });
    }

    // The content's displays as the desktop has them now.
    void refreshDisplays() {
        content->displays.clear();
        for (const auto& display : desktop->displays()) {
            content->displays.push_back(SCDisplay{
                display.displayID, display.frame, static_cast<std::uint32_t>(display.frame.width()),
                static_cast<std::uint32_t>(display.frame.height())});
        }
    }

    // `frame` in window-server coordinates.
    WindowID open(const std::shared_ptr<sim::SimRunningApplication>& app,
                  std::optional<std::string> title, const Rect& frame,
                  Offer offer = Offer::offered) {
        const WindowID id = desktop->openWindow(app, title, frame);
        if (offer != Offer::notOffered) {
            content->windows.push_back(
                SCWindow{id, frame, title,
                         SCRunningApplication{app->bundleIdentifier(), app->localizedName(),
                                              app->processIdentifier()},
                         true});
        }
        if (offer == Offer::excluded) {
            content->excludedWindowIDs.insert(id);
        }
        return id;
    }

    // The window's centre in screen coordinates.
    Point centreOf(WindowID id) const {
        const Rect frame = desktop->toScreenRect(desktop->window(id)->frame);
        return Point{frame.midX(), frame.midY()};
    }

    void start() {
        controller->startSelection(
            [this](const SelectionResult& result) { results.push_back(result); },
            [this](SelectionCancelReason reason) { cancels.push_back(reason); });
    }

    // The capture surfaces of the running selection (not those of an ended one still fading).
    std::vector<std::shared_ptr<sim::SimCaptureSurface>> open() const {
        std::vector<std::shared_ptr<sim::SimCaptureSurface>> current;
        for (const auto& surface : surfaces->openCaptureSurfaces()) {
            if (controller->overlayWindowIDs().contains(surface->windowID())) {
                current.push_back(surface);
            }
        }
        return current;
    }
    // The open surface of the screen holding `point` (the first one otherwise).
    sim::SimCaptureSurface& surfaceAt(Point point) const {
        for (const auto& surface : open()) {
            if (surface->screen().frame.contains(point)) {
                return *surface;
            }
        }
        return *open().front();
    }
    void move(Point point) { surfaceAt(point).movePointer(point); }
    void click(Point point) {
        auto& surface = surfaceAt(point);
        surface.movePointer(point);
        surface.press(point);
    }
    const SelectionHudState& hud(std::size_t screen = 0) const {
        return open().at(screen)->state().hud;
    }
    // The HUD panel's centre in screen coordinates.
    Point hudCentre(std::size_t screen = 0) const {
        const auto& surface = *open().at(screen);
        const Rect panel = surface.state().hud.panelFrame;
        return Point{surface.screen().frame.minX() + panel.midX(),
                     surface.screen().frame.minY() + panel.midY()};
    }
    int outcomes() const { return static_cast<int>(results.size() + cancels.size()); }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<sim::SimDesktop> desktop = sim::SimDesktop::make(runtime);
    std::shared_ptr<sim::SimSelectionSurfaces> surfaces =
        std::make_shared<sim::SimSelectionSurfaces>(desktop);
    std::shared_ptr<WindowServerInfo> windowServerInfo =
        WindowServerInfo::create(desktop->windowServer(), runtime);
    std::shared_ptr<FakePinnedWindows> pinned = std::make_shared<FakePinnedWindows>();
    std::shared_ptr<sim::SimTranslator> translator = std::make_shared<sim::SimTranslator>();
    std::shared_ptr<sim::SimRunningApplication> editor =
        desktop->launchApp("org.example.Editor", "Editor");
    std::optional<PickerShareableContent> content;
    std::shared_ptr<WindowSelectionController> controller;
    std::vector<SelectionResult> results;
    std::vector<SelectionCancelReason> cancels;
    int mainWindowCloses = 0;
};

}  // namespace tovalo
