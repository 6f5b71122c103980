#pragma once

// Holds the keyboard for the window picker. Its panels bypass the window manager and so never
// get the input focus; while a selection runs every key goes to this client instead, reported
// against the root window, and the picker tells Escape by its key codes. When another client
// already holds the keyboard (an open menu, a screen locker), only Escape is grabbed, in every
// combination of Lock and NumLock, so it still reaches the picker once that client lets go.
//
// The grab ends when this object goes, on every way out of a selection (an exception
// included). If the process dies, the server ends it with the connection.
// Used on the connection the key events are read from (Qt's, in the program). Main thread.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tovalo::x11 {

class KeyboardGrab {
  public:
    enum class Mode {
        // Every key comes to this client.
        wholeKeyboard,
        // Another client holds the keyboard: only Escape is grabbed.
        escapeOnly,
        // Neither grab could be made (no Escape key, or Escape is grabbed by someone else).
        none,
    };

    // Grabs at once; never null.
    static std::unique_ptr<KeyboardGrab> acquire(xcb_connection_t* connection, xcb_window_t root);

    ~KeyboardGrab();
    KeyboardGrab(const KeyboardGrab&) = delete;
    KeyboardGrab& operator=(const KeyboardGrab&) = delete;

    Mode mode() const { return mode_; }
    // After a fallback: tries again for the whole keyboard (the other client may have let go,
    // as a window manager does once the keys of its binding that started the picker are up).
    // True when it is now held; then the Escape grabs are gone.
    bool retryWholeKeyboard();
    // True for a key code the keyboard maps to Escape.
    bool isEscape(xcb_keycode_t keycode) const;

  private:
    KeyboardGrab(xcb_connection_t* connection, xcb_window_t root);
    std::uint8_t grabWholeKeyboard();
    void grabEscapeOnly();
    void ungrabEscape();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::vector<xcb_keycode_t> escapeKeycodes_;
    Mode mode_ = Mode::none;
};

}  // namespace tovalo::x11
