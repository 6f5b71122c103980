#pragma once

// The "Windows" page the main window's tab shows, made over the program's instances: each call
// builds a window screen with its own thumbnail loader and the Qt page drawing it. Display
// buttons are named after Qt's screens (matched to the displays by their place and size); the
// permission guide stands in while a permission is missing.

#include <QWidget>
#include <functional>

#include "app/composition_root.h"

namespace tovalo::qt {

std::function<QWidget*(QWidget*)> windowsPageFactory(const CompositionRoot& root);

}  // namespace tovalo::qt
