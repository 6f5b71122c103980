#pragma once

// A menu item's keyboard equivalent as Qt shows shortcuts (its native text, "Ctrl+Shift+F5"),
// the way Linux desktops show them. A recorded combination is shown by the key symbol its key
// produces on the current layout; an equivalent without one by its key character (U+F704 ...
// U+F717 being F1 ... F20).

#include <QKeySequence>

#include "platform/status_menu.h"

namespace tovalo::x11 {
class Keymap;
}

namespace tovalo::qt {

// Empty when there is no equivalent or its key has no Qt key. `keymap` may be null: recorded
// combinations then show nothing.
QKeySequence menuShortcut(const MenuKeyEquivalent& equivalent, const x11::Keymap* keymap);

}  // namespace tovalo::qt
