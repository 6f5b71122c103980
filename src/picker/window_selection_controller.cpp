/*
 * Runs the picker from start to outcome. startSelection puts a capture panel on every screen plus
 * one shared outline surface. Each pointer move goes through updateHighlight, which asks the
 * CandidateFinder for the window under the pointer and pushes the outline state and HUD content to
 * every panel. A click commits the candidate. Esc or the close button cancels. Either ending
 * passes through endSelection, which closes the surfaces and hands still-fading panels to
 * closingPanels. A single-shot frame loop on the main queue renders panels for as long as any of
 * them animates.
 */
#include "picker/window_selection_controller.h"

#include <chrono>
#include <set>
#include <utility>
#include <vector>

#include "picker/candidate_finder.h"
#include "picker/hud_content.h"
#include "picker/ignored_windows.h"
#include "picker/selection_capture_panel.h"
#include "picker/selection_outline.h"
#include "picker/selection_screen_layout.h"
#include "platform/system_notifications.h"

namespace tovalo {

namespace {

// Animation frames while a HUD fades, springs or tints.
constexpr Duration kFrameInterval = std::chrono::microseconds(16667);

}  // namespace

// Input from one capture surface: dropped once its panel is closing, so a click on a panel
// that is fading out never reaches a newer selection.
class PanelInput final : public SelectionSurfaceInput {
  public:
    // Holds only weak pointers, so input arriving after the controller or panel is gone does
    // nothing.
    explicit PanelInput(std::weak_ptr<WindowSelectionController> controller)
        : controller_(std::move(controller)) {}

    // The panel exists only once its surface does.
    void attach(std::weak_ptr<SelectionCapturePanel> panel) { panel_ = std::move(panel); }

    void pointerMoved(Point screenPoint) override {
        if (auto [controller, panel] = live(); controller) {
            controller->handlePointerMoved(*panel, screenPoint);
        }
    }
    void pointerPressed(Point screenPoint) override {
        if (auto [controller, panel] = live(); controller) {
            controller->handlePointerPressed(*panel, screenPoint);
        }
    }
    void escapePressed() override {
        if (auto [controller, panel] = live(); controller) {
            controller->escapePressed();
        }
    }

  private:
    std::pair<std::shared_ptr<WindowSelectionController>, std::shared_ptr<SelectionCapturePanel>>
    live() const {
        auto panel = panel_.lock();
        // Input is dropped once its panel is fading or closed; `{}` gives two null pointers.
        if (!panel || panel->isClosing() || panel->isClosed()) {
            return {};
        }
        auto controller = controller_.lock();
        return controller ? std::pair{controller, panel} : std::pair{nullptr, nullptr};
    }

    std::weak_ptr<WindowSelectionController> controller_;
    std::weak_ptr<SelectionCapturePanel> panel_;
};

struct WindowSelectionController::Private {
    struct PanelEntry {
        std::shared_ptr<SelectionCapturePanel> panel;
        std::shared_ptr<PanelInput> input;
    };

    // The finder shares the window server, runtime, workspace and translator from the
    // dependencies, which are moved in first as the earlier-declared member.
    explicit Private(Dependencies dependencies)
        : deps(std::move(dependencies)),
          finder(deps.windowServerInfo, deps.runtime, deps.workspace, deps.translator) {}

    Dependencies deps;
    CandidateFinder finder;

    bool isSelecting = false;
    Completion completion;
    Cancellation cancellation;
    // One per screen, in the screens' order; empty outside a selection.
    std::vector<PanelEntry> panels;
    // Panels of ended selections, fading out until they close on their own.
    std::vector<PanelEntry> closingPanels;
    std::shared_ptr<SelectionOutlineSurface> outline;
    SelectionOutlineSurfaceState outlineState;
    // Surface window IDs passed to the finder so the picker never offers its own panels.
    std::set<WindowID> overlayWindowIDs;
    std::optional<SelectionCandidate> currentCandidate;
    ObserverToken activationObserver;
    // Keeps at most one frame callback pending at a time.
    bool isFrameScheduled = false;
};

std::shared_ptr<WindowSelectionController> WindowSelectionController::make(
    Dependencies dependencies) {
    // Always held by a shared_ptr, which weak_from_this in PanelInput, the observer and the frame
    // callbacks relies on.
    return std::shared_ptr<WindowSelectionController>(
        new WindowSelectionController(std::move(dependencies)));
}

WindowSelectionController::WindowSelectionController(Dependencies dependencies)
    : d_(std::make_unique<Private>(std::move(dependencies))) {}

WindowSelectionController::~WindowSelectionController() {
    // Nothing outlives the controller on screen, and no callback runs.
    for (auto* list : {&d_->panels, &d_->closingPanels}) {
        for (auto& entry : *list) {
            entry.panel->surface()->close();
        }
    }
    if (d_->outline) {
        d_->outline->close();
    }
    if (d_->isSelecting) {
        d_->deps.surfaces->endSelectionInput();
    }
}

bool WindowSelectionController::isSelecting() const {
    return d_->isSelecting;
}

std::optional<SelectionCandidate> WindowSelectionController::currentCandidate() const {
    return d_->currentCandidate;
}

const std::set<WindowID>& WindowSelectionController::overlayWindowIDs() const {
    return d_->overlayWindowIDs;
}

// A second call while selecting keeps the first callbacks. The initial highlight is computed from
// the current pointer position, so the HUD is right before any move.
void WindowSelectionController::startSelection(Completion completion, Cancellation cancellation) {
    if (d_->isSelecting) {
        return;
    }
    d_->isSelecting = true;
    d_->completion = std::move(completion);
    d_->cancellation = std::move(cancellation);
    if (d_->deps.closeMainWindow) {
        d_->deps.closeMainWindow();
    }
    d_->deps.surfaces->beginSelectionInput(weak_from_this());
    createSurfaces();
    updateHighlight(d_->deps.application->mouseLocation());
}

void WindowSelectionController::createSurfaces() {
    d_->overlayWindowIDs.clear();
    const HudContent initial =
        emptyHudContent(SelectionEmptyState::noCandidate, *d_->deps.translator);
    for (const Screen& screen : d_->deps.screens->screens()) {
        auto input = std::make_shared<PanelInput>(weak_from_this());
        // The surface needs its input first, and the panel needs the surface, so the input is
        // attached afterwards.
        auto surface = d_->deps.surfaces->makeCaptureSurface(screen, input);
        auto panel = std::make_shared<SelectionCapturePanel>(screen, surface, d_->deps.runtime,
                                                             d_->deps.textMetrics, initial);
        input->attach(panel);
        surface->orderFront();
        d_->overlayWindowIDs.insert(surface->windowID());
        d_->panels.push_back({panel, input});
    }
    d_->outline = d_->deps.surfaces->makeOutlineSurface();
    d_->outlineState = SelectionOutlineSurfaceState{};
    d_->outline->orderFront();
    d_->overlayWindowIDs.insert(d_->outline->windowID());
    if (!d_->panels.empty()) {
        // Only the first screen's surface becomes key, so keyboard input such as Esc reaches a
        // panel.
        d_->panels.front().panel->surface()->makeKey();
    }
    // Cleared so the first move of the new selection fetches a fresh window list.
    d_->finder.windowListCache().clear();

    std::weak_ptr<WindowSelectionController> weak = weak_from_this();
    // Re-raises the surfaces whenever the application activates; the token stays stored, and
    // endSelection replaces it to stop observing.
    d_->activationObserver = d_->deps.defaultCenter->addObserver(
        SystemNotification::applicationDidBecomeActive, d_->deps.runtime->mainQueue(),
        [weak](const Notification&) {
            if (auto self = weak.lock()) {
                self->handleAppDidBecomeActive();
            }
        });
}

void WindowSelectionController::handleAppDidBecomeActive() {
    if (!d_->isSelecting) {
        return;
    }
    if (!d_->panels.empty()) {
        d_->panels.front().panel->surface()->makeKey();
    }
    for (auto& entry : d_->panels) {
        entry.panel->surface()->orderFront();
    }
    if (d_->outline) {
        d_->outline->orderFront();
    }
}

void WindowSelectionController::pointerMoved(Point screenPoint) {
    // Input delivered to the controller directly is routed to the panel whose screen holds the
    // point, or else to the first panel.
    if (auto* panel = panelAt(screenPoint)) {
        handlePointerMoved(*panel, screenPoint);
    }
}

void WindowSelectionController::pointerPressed(Point screenPoint) {
    if (auto* panel = panelAt(screenPoint)) {
        handlePointerPressed(*panel, screenPoint);
    }
}

void WindowSelectionController::escapePressed() {
    cancelSelection(SelectionCancelReason::escKey);
}

SelectionCapturePanel* WindowSelectionController::panelAt(Point screenPoint) const {
    for (const auto& entry : d_->panels) {
        if (entry.panel->screen().frame.contains(screenPoint)) {
            return entry.panel.get();
        }
    }
    // A point outside every screen falls back to the first panel.
    return d_->panels.empty() ? nullptr : d_->panels.front().panel.get();
}

void WindowSelectionController::handlePointerMoved(SelectionCapturePanel& /*panel*/,
                                                   Point screenPoint) {
    if (!d_->isSelecting) {
        return;
    }
    // Every panel updates its hover, so leaving one screen's close button for another screen
    // clears the old hover.
    for (auto& entry : d_->panels) {
        entry.panel->setCloseButtonHovered(
            entry.panel->closeButtonContains(entry.panel->toLocal(screenPoint)));
    }
    updateHighlight(screenPoint);
}

void WindowSelectionController::handlePointerPressed(SelectionCapturePanel& panel,
                                                     Point screenPoint) {
    if (!d_->isSelecting) {
        return;
    }
    const Point local = panel.toLocal(screenPoint);
    // The close button wins over every other target on the panel.
    if (panel.closeButtonContains(local)) {
        cancelSelection(SelectionCancelReason::closeButton);
        return;
    }
    // A click on the HUD goes nowhere; one on an excluded window is ignored.
    if (panel.containsPointInHUD(local) || panel.highlightIsExcluded()) {
        return;
    }
    commitSelection();
}

bool WindowSelectionController::isPinned(WindowID windowID) const {
    auto pinned = d_->deps.pinnedWindows.lock();
    return pinned && pinned->isPinned(windowID);
}

// The HUD check comes first, so the pointer over a HUD shows no candidate even if a window lies
// beneath.
void WindowSelectionController::updateHighlight(Point screenPoint) {
    if (!d_->isSelecting) {
        return;
    }
    // The pointer over a HUD never selects the window beneath it.
    for (const auto& entry : d_->panels) {
        if (entry.panel->containsPointInHUD(entry.panel->toLocal(screenPoint))) {
            showEmptyState(SelectionEmptyState::noCandidate);
            return;
        }
    }
    // Without picker content, no search runs and the empty state reports no windows available.
    const auto content = d_->deps.pickerContent ? d_->deps.pickerContent() : std::nullopt;
    const bool selectable = hasSelectableWindows(content);
    std::optional<SelectionCandidate> candidate;
    if (content) {
        // A fresh SelectionScreenLayout reads the screens on every move, so screen changes apply
        // at once.
        candidate = d_->finder.find(screenPoint, *content, d_->overlayWindowIDs,
                                    SelectionScreenLayout(*d_->deps.screens),
                                    [this](WindowID id) { return isPinned(id); });
    }
    if (!candidate) {
        showEmptyState(selectable ? SelectionEmptyState::noCandidate
                                  : SelectionEmptyState::noWindowsAvailable);
        return;
    }
    // Ignored windows show an empty state, except pinned ones.
    const bool pinned = isPinned(candidate->window.windowID);
    // A pinned window is always offered, so it can be unpinned whatever lists it is on.
    if (!pinned && isIgnoredWindow(candidate->window)) {
        showEmptyState(SelectionEmptyState::ignoredWindow);
        return;
    }
    // A pinned window never shows as excluded, so it is drawn in blue and can be unpinned.
    const bool shownExcluded = !pinned && candidate->isExcluded;
    d_->currentCandidate = candidate;

    // The outline takes screen coordinates; each panel converts the same frame to its own
    // coordinates below.
    d_->outlineState = outlineAround(candidate->frame, shownExcluded);
    d_->outline->setState(d_->outlineState);
    d_->outline->orderFront();

    const HudContent hudContent =
        candidateHudContent(HudCandidate{candidate->title, candidate->appName, candidate->appIcon,
                                         pinned, shownExcluded},
                            *d_->deps.translator, d_->finder.iconCache());
    // Every panel receives the candidate; render shows its hole only on screens the frame
    // overlaps.
    for (auto& entry : d_->panels) {
        entry.panel->showCandidate(entry.panel->toLocal(candidate->frame), hudContent);
        entry.panel->render();
    }
    // Starts the frame loop if the show animation or a tint is running.
    scheduleFrame();
}

void WindowSelectionController::showEmptyState(SelectionEmptyState state) {
    d_->currentCandidate.reset();
    if (d_->outline) {
        // Keeps the last frame and only zeroes alpha, so the outline disappears where it was.
        d_->outlineState = hiddenOutline(d_->outlineState);
        d_->outline->setState(d_->outlineState);
    }
    const HudContent hudContent = emptyHudContent(state, *d_->deps.translator);
    for (auto& entry : d_->panels) {
        entry.panel->showEmpty(hudContent);
        entry.panel->render();
    }
    scheduleFrame();
}

void WindowSelectionController::commitSelection() {
    if (!d_->currentCandidate || !d_->isSelecting) {
        return;
    }
    // Copied because endSelection resets the stored candidate.
    const SelectionCandidate candidate = *d_->currentCandidate;
    SelectionResult result;
    // A pinned window always unpins, even if it is excluded.
    if (isPinned(candidate.window.windowID)) {
        result = SelectionUnpin{candidate.window};
    } else if (candidate.isExcluded) {
        // An excluded, unpinned window ends nothing, and the selection keeps running.
        return;
    } else {
        result = SelectionPin{candidate.window, candidate.display};
    }
    // Taken before the end and called after it: the callback sees a finished selection and
    // may start a new one.
    auto completion = std::move(d_->completion);
    endSelection();
    if (completion) {
        completion(result);
    }
}

void WindowSelectionController::cancelSelection(SelectionCancelReason reason) {
    if (!d_->isSelecting) {
        return;
    }
    // Moved out before endSelection clears it; the callback then runs on a finished selection and
    // may start a new one.
    auto cancellation = std::move(d_->cancellation);
    endSelection();
    if (cancellation) {
        cancellation(reason);
    }
}

void WindowSelectionController::endSelection() {
    d_->isSelecting = false;
    d_->completion = nullptr;
    d_->cancellation = nullptr;
    d_->currentCandidate.reset();
    for (auto& entry : d_->panels) {
        // A panel whose close finished at once is dropped; one still fading moves to closingPanels
        // and keeps rendering until closed.
        entry.panel->close();
        if (!entry.panel->isClosed()) {
            d_->closingPanels.push_back(std::move(entry));
        }
    }
    d_->panels.clear();
    if (d_->outline) {
        d_->outline->close();
        d_->outline.reset();
    }
    // Input ends after the panels start closing; PanelInput already ignores closing panels.
    d_->deps.surfaces->endSelectionInput();
    d_->overlayWindowIDs.clear();
    d_->finder.windowListCache().clear();
    // Replacing the token ends the activation observation.
    d_->activationObserver = ObserverToken();
    // Starts the frame loop for the panels now fading out.
    scheduleFrame();
}

void WindowSelectionController::scheduleFrame() {
    if (d_->isFrameScheduled) {
        return;
    }
    bool animating = false;
    // Checks both lists, so fading panels keep the loop alive after the selection ends.
    for (const auto* list : {&d_->panels, &d_->closingPanels}) {
        for (const auto& entry : *list) {
            animating = animating || entry.panel->isAnimating();
        }
    }
    if (!animating) {
        return;
    }
    d_->isFrameScheduled = true;
    std::weak_ptr<WindowSelectionController> weak = weak_from_this();
    // kFrameInterval of 16,667 microseconds gives about 60 frames per second.
    d_->deps.runtime->mainQueue()->asyncAfter(kFrameInterval, [weak] {
        if (auto self = weak.lock()) {
            self->renderFrame();
        }
    });
}

void WindowSelectionController::renderFrame() {
    // Cleared first so that the scheduleFrame call at the end can queue the next frame.
    d_->isFrameScheduled = false;
    // Panels that finished closing since the last frame are released here.
    std::erase_if(d_->closingPanels,
                  [](const Private::PanelEntry& entry) { return entry.panel->isClosed(); });
    for (const auto* list : {&d_->panels, &d_->closingPanels}) {
        for (const auto& entry : *list) {
            entry.panel->render();
        }
    }
    scheduleFrame();
}

}  // namespace tovalo
