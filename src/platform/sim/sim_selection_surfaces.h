#pragma once

// The window picker's surfaces on the simulated desktop. Each surface is a window of this
// program in the simulated window server (so the picker must keep its own panels out of its
// candidates); it records every state it was given, and tests drive input through it as the
// front would forward it.

#include <memory>
#include <optional>
#include <vector>

#include "platform/selection_surfaces.h"
#include "platform/sim/sim_desktop.h"

namespace tovalo::sim {

class SimCaptureSurface final : public SelectionCaptureSurface {
  public:
    SimCaptureSurface(std::weak_ptr<SimDesktop> desktop, WindowID windowID, Screen screen,
                      std::weak_ptr<SelectionSurfaceInput> input);

    WindowID windowID() const override { return windowID_; }
    void setState(const SelectionCaptureSurfaceState& state) override;
    void orderFront() override;
    void makeKey() override;
    void close() override;

    const Screen& screen() const { return screen_; }
    // The latest state; the default value before the first one.
    const SelectionCaptureSurfaceState& state() const { return state_; }
    int stateCount() const { return stateCount_; }
    bool isShown() const { return isShown_; }
    bool isKey() const { return isKey_; }
    bool isClosed() const { return isClosed_; }
    int closeCount() const { return closeCount_; }

    // Input as the front forwards it; nothing once the surface is closed.
    void movePointer(Point screenPoint);
    void press(Point screenPoint);
    void pressEscape();

  private:
    std::weak_ptr<SimDesktop> desktop_;
    WindowID windowID_;
    Screen screen_;
    std::weak_ptr<SelectionSurfaceInput> input_;
    SelectionCaptureSurfaceState state_;
    int stateCount_ = 0;
    bool isShown_ = false;
    bool isKey_ = false;
    bool isClosed_ = false;
    int closeCount_ = 0;
};

class SimOutlineSurface final : public SelectionOutlineSurface {
  public:
    SimOutlineSurface(std::weak_ptr<SimDesktop> desktop, WindowID windowID);

    WindowID windowID() const override { return windowID_; }
    void setState(const SelectionOutlineSurfaceState& state) override;
    void orderFront() override;
    void close() override;

    const SelectionOutlineSurfaceState& state() const { return state_; }
    bool isShown() const { return isShown_; }
    bool isClosed() const { return isClosed_; }

  private:
    std::weak_ptr<SimDesktop> desktop_;
    WindowID windowID_;
    SelectionOutlineSurfaceState state_;
    bool isShown_ = false;
    bool isClosed_ = false;
};

class SimSelectionSurfaces final : public SelectionSurfaces {
  public:
    explicit SimSelectionSurfaces(std::weak_ptr<SimDesktop> desktop);

    std::shared_ptr<SelectionCaptureSurface> makeCaptureSurface(
        const Screen& screen, std::weak_ptr<SelectionSurfaceInput> input) override;
    std::shared_ptr<SelectionOutlineSurface> makeOutlineSurface() override;
    void beginSelectionInput(std::weak_ptr<SelectionSurfaceInput> input) override;
    void endSelectionInput() override;

    // Every surface ever made, oldest first.
    const std::vector<std::shared_ptr<SimCaptureSurface>>& captureSurfaces() const {
        return captureSurfaces_;
    }
    const std::vector<std::shared_ptr<SimOutlineSurface>>& outlineSurfaces() const {
        return outlineSurfaces_;
    }
    // The surfaces not closed yet, oldest first.
    std::vector<std::shared_ptr<SimCaptureSurface>> openCaptureSurfaces() const;
    // The open outline surface, if any (the newest one).
    std::shared_ptr<SimOutlineSurface> openOutlineSurface() const;

    bool isInputCaptured() const { return inputCaptured_; }
    int inputCaptureCount() const { return inputCaptureCount_; }
    // Escape typed while the keyboard is captured (another application in front): goes to the
    // selection's input; nothing when the keyboard is not captured.
    void typeEscapeOnKeyboard();

  private:
    std::weak_ptr<SimDesktop> desktop_;
    std::vector<std::shared_ptr<SimCaptureSurface>> captureSurfaces_;
    std::vector<std::shared_ptr<SimOutlineSurface>> outlineSurfaces_;
    std::weak_ptr<SelectionSurfaceInput> keyboardInput_;
    bool inputCaptured_ = false;
    int inputCaptureCount_ = 0;
};

}  // namespace tovalo::sim
