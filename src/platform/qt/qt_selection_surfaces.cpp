/*
 * Makes the window picker's capture and outline surfaces, and holds the crosshair cursor and the X
 * keyboard while a selection runs. All surfaces share one scene, and each make call rewrites the
 * scene's compositing flag from the watch before the surface is built. beginSelectionInput ends
 * any earlier input first, then sets the cursor, grabs the keyboard on the root window and
 * installs a key filter that reports Escape. If the grab did not get the whole keyboard, a timer
 * asks again until it does or the tries run out. endSelectionInput, which the destructor also
 * runs, stops the timer and releases the filter, the grab and the cursor in that order.
 */
#include "platform/qt/qt_selection_surfaces.h"

#include <QGuiApplication>

#include "base/debug_log.h"
#include "platform/qt/qt_compositing_watch.h"
#include "platform/qt/qt_selection_capture_surface.h"
#include "platform/qt/qt_selection_outline_surface.h"
#include "platform/qt/qt_selection_scene.h"
#include "platform/qt/qt_x11_connection.h"

namespace tovalo::qt {
namespace {

// A window manager holds the keyboard while the keys of a binding are down (one that runs
// `tovalo ctl select`, say); the picker asks again until they are up.
constexpr int kKeyboardRetryIntervalMs = 50;
// 60 tries at 50 ms apart give up after about three seconds.
constexpr int kKeyboardRetries = 60;

}  // namespace

QtSelectionSurfaces::QtSelectionSurfaces(std::shared_ptr<QtCompositingWatch> compositing)
    : compositing_(std::move(compositing)), scene_(std::make_shared<QtSelectionScene>()) {
    keyboardRetry_.setInterval(kKeyboardRetryIntervalMs);
    // The timer is a member, so it cannot fire after the object that `this` points to is gone.
    QObject::connect(&keyboardRetry_, &QTimer::timeout, [this] { retryKeyboard(); });
}

QtSelectionSurfaces::~QtSelectionSurfaces() {
    endSelectionInput();
}

std::shared_ptr<SelectionCaptureSurface> QtSelectionSurfaces::makeCaptureSurface(
    const Screen& screen, std::weak_ptr<SelectionSurfaceInput> input) {
    // A null watch counts as not compositing; the flag is written into the shared scene on each
    // make, so the widgets read the value current when the latest surface was made.
    scene_->composites = compositing_ && compositing_->isCompositing().get();
    return std::make_shared<QtSelectionCaptureSurface>(screen, scene_, std::move(input));
}

std::shared_ptr<SelectionOutlineSurface> QtSelectionSurfaces::makeOutlineSurface() {
    scene_->composites = compositing_ && compositing_->isCompositing().get();
    return std::make_shared<QtSelectionOutlineSurface>(scene_, scene_->composites);
}

void QtSelectionSurfaces::beginSelectionInput(std::weak_ptr<SelectionSurfaceInput> input) {
    // Ending first lets begin run twice without stacking grabs; cursorSet_ keeps Qt's
    // override-cursor stack at one entry, so one restore undoes it.
    endSelectionInput();
    if (!cursorSet_) {
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        cursorSet_ = true;
    }
    xcb_connection_t* connection = qtX11Connection();
    if (!connection) {
        return;  // no X (widget tests): the capture widgets' own key events still report Escape
    }
    // The grab and the filter target the root window of the first screen listed in the X setup.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    keyboard_ = x11::KeyboardGrab::acquire(connection, root);
    // The key test borrows the grab's raw pointer, so the grab must outlive the filter; the Escape
    // callback holds only a weak input and skips it once it is gone.
    keyFilter_ = std::make_unique<QtSelectionKeyFilter>(
        root, [grab = keyboard_.get()](xcb_keycode_t keycode) { return grab->isEscape(keycode); },
        [input] {
            if (auto target = input.lock()) {
                target->escapePressed();
            }
        });
    if (keyboard_->mode() != x11::KeyboardGrab::Mode::wholeKeyboard) {
        keyboardRetriesLeft_ = kKeyboardRetries;
        keyboardRetry_.start();
    }
}

void QtSelectionSurfaces::retryKeyboard() {
    // Stops in three cases: no grab, a retry won the whole keyboard, or the count hits zero; a
    // successful retry short-circuits before the decrement.
    if (!keyboard_ || keyboard_->retryWholeKeyboard() || --keyboardRetriesLeft_ <= 0) {
        keyboardRetry_.stop();
        // Logs only when the timer ran out while a grab still lacks the whole keyboard.
        if (keyboard_ && keyboard_->mode() != x11::KeyboardGrab::Mode::wholeKeyboard) {
            TOVALO_DEBUG_LOG("Picker", "the keyboard stays with another client");
        }
    }
}

void QtSelectionSurfaces::endSelectionInput() {
    keyboardRetry_.stop();
    // The filter asks the grab about key codes: it goes first.
    keyFilter_.reset();
    keyboard_.reset();
    if (cursorSet_) {
        QGuiApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
}

std::optional<x11::KeyboardGrab::Mode> QtSelectionSurfaces::keyboardMode() const {
    if (!keyboard_) {
        return std::nullopt;
    }
    return keyboard_->mode();
}

}  // namespace tovalo::qt
