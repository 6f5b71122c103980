#pragma once

// Port: the window picker's panels. During a selection each screen carries one full-screen
// capture surface (dimming, hole, HUD; receives the pointer), and one click-through outline
// surface marks the candidate. Both lie above every other window, full-screen windows and this
// program's overlays included; the outline lies above the capture surfaces. The core sets their
// whole state; the backend draws it and forwards input to the `SelectionSurfaceInput` it was
// given. Main thread.

#include <memory>

#include "platform/capture_types.h"
#include "platform/screens.h"
#include "platform/selection_surface_input.h"
#include "platform/selection_surface_state.h"

namespace tovalo {

class SelectionCaptureSurface {
  public:
    virtual ~SelectionCaptureSurface() = default;

    // The window server's number of the surface, so the picker never offers its own panels.
    virtual WindowID windowID() const = 0;
    // Redraws with `state`.
    virtual void setState(const SelectionCaptureSurfaceState& state) = 0;
    // Shows it above everything, even while this program is not active.
    virtual void orderFront() = 0;
    // Makes it the surface that receives keys.
    virtual void makeKey() = 0;
    // Gone for good; later calls do nothing.
    virtual void close() = 0;
};

class SelectionOutlineSurface {
  public:
    virtual ~SelectionOutlineSurface() = default;

    virtual WindowID windowID() const = 0;
    // Moves, resizes and redraws it at once.
    virtual void setState(const SelectionOutlineSurfaceState& state) = 0;
    virtual void orderFront() = 0;
    // Gone for good; later calls do nothing.
    virtual void close() = 0;
};

class SelectionSurfaces {
  public:
    virtual ~SelectionSurfaces() = default;

    // A surface covering `screen.frame`, not yet shown. Its input goes to `input` while that
    // lives; it stops forwarding once closed.
    virtual std::shared_ptr<SelectionCaptureSurface> makeCaptureSurface(
        const Screen& screen, std::weak_ptr<SelectionSurfaceInput> input) = 0;
    // An outline surface with a zero frame, not yet shown; it never takes input.
    virtual std::shared_ptr<SelectionOutlineSurface> makeOutlineSurface() = 0;

    // Between these two calls the pointer shows a crosshair and the keyboard belongs to the
    // picker: Escape reaches the input of the selection's surfaces and no key reaches other
    // applications. The backend releases the keyboard on every way out, also when the core
    // never calls `endSelectionInput` (a crash).
    virtual void beginSelectionInput(std::weak_ptr<SelectionSurfaceInput> input) = 0;
    virtual void endSelectionInput() = 0;
};

}  // namespace tovalo
