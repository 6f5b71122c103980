#pragma once

// The interactive window picker: while a selection runs, every screen is dimmed by a capture
// surface with a rounded hole over the window under the pointer, that window is outlined and
// described by a HUD on every screen, a click pins it (or unpins it when it is pinned), and
// Escape or the HUD's close button ends the selection without a result. It decides which window
// is offered, computes everything the surfaces show (texts, layout, colours, animation frames on
// the runtime's clock) and hands it to the `SelectionSurfaces` port, which only draws and
// forwards input. One instance, built by the composition root. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "capture/picker_shareable_content.h"
#include "capture/pinned_window_directory.h"
#include "capture/window_server_info.h"
#include "picker/selection_candidate.h"
#include "picker/window_selection.h"
#include "platform/application.h"
#include "platform/screens.h"
#include "platform/selection_surface_input.h"
#include "platform/selection_surfaces.h"
#include "platform/text_metrics.h"
#include "platform/translator.h"
#include "platform/workspace.h"

namespace tovalo {

class PanelInput;
class SelectionCapturePanel;

class WindowSelectionController final
    : public WindowSelection,
      public SelectionSurfaceInput,
      public std::enable_shared_from_this<WindowSelectionController> {
  public:
    struct Dependencies {
        // The main queue and the clock the animations and the window-list cache run on.
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<Screens> screens;
        // The window server's list, front to back.
        std::shared_ptr<WindowServerInfo> windowServerInfo;
        // The windows that may be offered, as last refreshed by the caller; nullopt when there
        // is no content. Read on every pointer move, never refreshed by the picker.
        std::function<std::optional<PickerShareableContent>()> pickerContent;
        // Whether a window is pinned (a pinned window is offered for unpinning). Held weakly.
        std::weak_ptr<PinnedWindowDirectory> pinnedWindows;
        // Application icons.
        std::shared_ptr<Workspace> workspace;
        // The pointer's location when a selection starts.
        std::shared_ptr<Application> application;
        // Where "this application became active" is posted.
        std::shared_ptr<NotificationCenter> defaultCenter;
        std::shared_ptr<SelectionSurfaces> surfaces;
        std::shared_ptr<Translator> translator;
        std::shared_ptr<TextMetrics> textMetrics;
        // Closes the main window when a selection starts; may be empty.
        std::function<void()> closeMainWindow;
    };

    static std::shared_ptr<WindowSelectionController> make(Dependencies dependencies);
    ~WindowSelectionController() override;
    WindowSelectionController(const WindowSelectionController&) = delete;
    WindowSelectionController& operator=(const WindowSelectionController&) = delete;

    // WindowSelection
    void startSelection(Completion completion, Cancellation cancellation) override;
    void cancelSelection(SelectionCancelReason reason) override;
    bool isSelecting() const override;

    // SelectionSurfaceInput: what the surfaces forward. Presses and moves go to the capture
    // surface of the screen holding the point.
    void pointerMoved(Point screenPoint) override;
    void pointerPressed(Point screenPoint) override;
    void escapePressed() override;

    // Recomputes the candidate at `screenPoint` (screen coordinates) and refreshes the outline
    // and every HUD. Nothing outside a selection.
    void updateHighlight(Point screenPoint);
    // Ends the selection with the current candidate: unpin when it is pinned, pin unless it is
    // excluded; nothing (the selection goes on) without a candidate or for an excluded one.
    void commitSelection();

    // The window offered now; nothing outside a selection or when none is offered.
    std::optional<SelectionCandidate> currentCandidate() const;
    // The picker's own surfaces, never offered; empty outside a selection.
    const std::set<WindowID>& overlayWindowIDs() const;

  private:
    friend class PanelInput;
    struct Private;

    explicit WindowSelectionController(Dependencies dependencies);
    void createSurfaces();
    void handleAppDidBecomeActive();
    SelectionCapturePanel* panelAt(Point screenPoint) const;
    void handlePointerMoved(SelectionCapturePanel& panel, Point screenPoint);
    void handlePointerPressed(SelectionCapturePanel& panel, Point screenPoint);
    bool isPinned(WindowID windowID) const;
    void showEmptyState(SelectionEmptyState state);
    void endSelection();
    void scheduleFrame();
    void renderFrame();

    std::unique_ptr<Private> d_;
};

}  // namespace tovalo
