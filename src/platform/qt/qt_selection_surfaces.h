#pragma once

// The window picker's surfaces on X11 with Qt: per screen an override-redirect capture widget
// over the whole monitor, one outline widget, and the picker's hold on the keyboard (an active
// grab, Escape alone as the fallback) and the crosshair cursor while a selection runs.
//
// With a compositing manager the widgets are translucent and the desktop stays live beneath
// them. Without one, translucency does not exist: each capture widget draws a picture of its
// monitor taken when it is made (before it is shown) under the dimming, and draws the outline
// itself; the outline widget then never appears. Which path is taken is decided per surface
// when it is made (QtCompositingWatch). Built once by the program; main thread.

#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

#include "platform/qt/qt_selection_key_filter.h"
#include "platform/selection_surfaces.h"
#include "platform/x11/x11_keyboard_grab.h"

namespace tovalo::qt {

class QtCompositingWatch;
struct QtSelectionScene;

class QtSelectionSurfaces final : public SelectionSurfaces {
  public:
    // `compositing` may be null: then no compositing manager is assumed.
    explicit QtSelectionSurfaces(std::shared_ptr<QtCompositingWatch> compositing);
    // Lets go of the keyboard if a selection is still holding it.
    ~QtSelectionSurfaces() override;
    QtSelectionSurfaces(const QtSelectionSurfaces&) = delete;
    QtSelectionSurfaces& operator=(const QtSelectionSurfaces&) = delete;

    std::shared_ptr<SelectionCaptureSurface> makeCaptureSurface(
        const Screen& screen, std::weak_ptr<SelectionSurfaceInput> input) override;
    std::shared_ptr<SelectionOutlineSurface> makeOutlineSurface() override;
    void beginSelectionInput(std::weak_ptr<SelectionSurfaceInput> input) override;
    void endSelectionInput() override;

    // How the keyboard is held now; nullopt outside a selection or without X.
    std::optional<x11::KeyboardGrab::Mode> keyboardMode() const;

  private:
    void retryKeyboard();

    std::shared_ptr<QtCompositingWatch> compositing_;
    std::shared_ptr<QtSelectionScene> scene_;
    std::unique_ptr<x11::KeyboardGrab> keyboard_;
    std::unique_ptr<QtSelectionKeyFilter> keyFilter_;
    QTimer keyboardRetry_;
    int keyboardRetriesLeft_ = 0;
    bool cursorSet_ = false;
};

}  // namespace tovalo::qt
