/*
 * Implements the picker's surfaces as windows of this program in the simulated window server.
 * SimSelectionSurfaces opens a hidden window for each surface (a capture window covering the
 * screen frame, or an outline window with an empty frame), wraps it in a surface object and keeps
 * every surface it has made, so tests can inspect them. Surfaces record their state and their
 * shown, key and closed flags. orderFront orders the window in and raises it, and close closes it
 * once. Capture surfaces forward pointer and escape input to their weak input until they are
 * closed; keyboard escape goes through beginSelectionInput instead.
 */
#include "platform/sim/sim_selection_surfaces.h"

#include <utility>

namespace tovalo::sim {

namespace {

// Marks the window ordered in before raising it; does nothing once the desktop is gone.
void bringToFront(const std::weak_ptr<SimDesktop>& weakDesktop, WindowID windowID) {
    if (auto desktop = weakDesktop.lock()) {
        desktop->setOrderedIn(windowID, true);
        desktop->raise(windowID);
    }
}

}  // namespace

SimCaptureSurface::SimCaptureSurface(std::weak_ptr<SimDesktop> desktop, WindowID windowID,
                                     Screen screen, std::weak_ptr<SelectionSurfaceInput> input)
    : desktop_(std::move(desktop)),
      windowID_(windowID),
      screen_(std::move(screen)),
      input_(std::move(input)) {}

void SimCaptureSurface::setState(const SelectionCaptureSurfaceState& state) {
    // States given after close are dropped, so stateCount counts only the accepted ones.
    if (isClosed_) {
        return;
    }
    state_ = state;
    ++stateCount_;
}

void SimCaptureSurface::orderFront() {
    if (!isClosed_) {
        isShown_ = true;
        bringToFront(desktop_, windowID_);
    }
}

void SimCaptureSurface::makeKey() {
    if (!isClosed_) {
        // Only the flag is set; the desktop's key window is not touched.
        isKey_ = true;
    }
}

void SimCaptureSurface::close() {
    // Counted before the closed check, so repeated closes show up in closeCount while only the
    // first reaches the desktop.
    ++closeCount_;
    if (isClosed_) {
        return;
    }
    isClosed_ = true;
    isShown_ = false;
    isKey_ = false;
    if (auto desktop = desktop_.lock()) {
        desktop->closeWindow(windowID_);
    }
}

void SimCaptureSurface::movePointer(Point screenPoint) {
    if (isClosed_) {
        return;
    }
    if (auto input = input_.lock()) {
        input->pointerMoved(screenPoint);
    }
}

void SimCaptureSurface::press(Point screenPoint) {
    if (isClosed_) {
        return;
    }
    if (auto input = input_.lock()) {
        input->pointerPressed(screenPoint);
    }
}

void SimCaptureSurface::pressEscape() {
    if (isClosed_) {
        return;
    }
    if (auto input = input_.lock()) {
        input->escapePressed();
    }
}

SimOutlineSurface::SimOutlineSurface(std::weak_ptr<SimDesktop> desktop, WindowID windowID)
    : desktop_(std::move(desktop)), windowID_(windowID) {}

void SimOutlineSurface::setState(const SelectionOutlineSurfaceState& state) {
    if (isClosed_) {
        return;
    }
    state_ = state;
    // An empty frame is recorded but not sent, so the window keeps its last non-empty frame; the
    // frame is converted to window-server coordinates first.
    if (auto desktop = desktop_.lock(); desktop && !state.frame.isEmpty()) {
        desktop->setFrame(windowID_, desktop->toWindowServerRect(state.frame));
    }
}

void SimOutlineSurface::orderFront() {
    if (!isClosed_) {
        isShown_ = true;
        bringToFront(desktop_, windowID_);
    }
}

void SimOutlineSurface::close() {
    if (isClosed_) {
        return;
    }
    isClosed_ = true;
    isShown_ = false;
    if (auto desktop = desktop_.lock()) {
        desktop->closeWindow(windowID_);
    }
}

SimSelectionSurfaces::SimSelectionSurfaces(std::weak_ptr<SimDesktop> desktop)
    : desktop_(std::move(desktop)) {}

std::shared_ptr<SelectionCaptureSurface> SimSelectionSurfaces::makeCaptureSurface(
    const Screen& screen, std::weak_ptr<SelectionSurfaceInput> input) {
    // Without a desktop the id stays 0; the surface is still made and recorded, and its desktop
    // calls find no desktop.
    WindowID windowID = 0;
    if (auto desktop = desktop_.lock()) {
        // A window of this program on the normal layer, so only the picker's own bookkeeping
        // keeps it out of the candidates.
        windowID = desktop->openWindow(desktop->selfPID(), std::string("Selection"),
                                       desktop->toWindowServerRect(screen.frame));
        // Opened hidden; it appears only once the surface is ordered front.
        desktop->setOrderedIn(windowID, false);
    }
    auto surface =
        std::make_shared<SimCaptureSurface>(desktop_, windowID, screen, std::move(input));
    captureSurfaces_.push_back(surface);
    return surface;
}

std::shared_ptr<SelectionOutlineSurface> SimSelectionSurfaces::makeOutlineSurface() {
    WindowID windowID = 0;
    if (auto desktop = desktop_.lock()) {
        // The outline window starts with an empty frame and is sized by the first setState with a
        // non-empty frame.
        windowID = desktop->openWindow(desktop->selfPID(), std::string("Outline"), Rect{});
        desktop->setOrderedIn(windowID, false);
    }
    auto surface = std::make_shared<SimOutlineSurface>(desktop_, windowID);
    outlineSurfaces_.push_back(surface);
    return surface;
}

void SimSelectionSurfaces::beginSelectionInput(std::weak_ptr<SelectionSurfaceInput> input) {
    // Replaces any earlier input, and the count grows on every call, even while input is already
    // captured.
    keyboardInput_ = std::move(input);
    inputCaptured_ = true;
    ++inputCaptureCount_;
}

void SimSelectionSurfaces::endSelectionInput() {
    keyboardInput_.reset();
    inputCaptured_ = false;
}

std::vector<std::shared_ptr<SimCaptureSurface>> SimSelectionSurfaces::openCaptureSurfaces() const {
    std::vector<std::shared_ptr<SimCaptureSurface>> open;
    for (const auto& surface : captureSurfaces_) {
        if (!surface->isClosed()) {
            open.push_back(surface);
        }
    }
    return open;
}

std::shared_ptr<SimOutlineSurface> SimSelectionSurfaces::openOutlineSurface() const {
    // Walks from the back, so the newest open outline surface wins when several are open.
    for (auto it = outlineSurfaces_.rbegin(); it != outlineSurfaces_.rend(); ++it) {
        if (!(*it)->isClosed()) {
            return *it;
        }
    }
    return nullptr;
}

void SimSelectionSurfaces::typeEscapeOnKeyboard() {
    if (!inputCaptured_) {
        return;
    }
    // Nothing happens when the input has already gone.
    if (auto input = keyboardInput_.lock()) {
        input->escapePressed();
    }
}

}  // namespace tovalo::sim
