#pragma once

// The "Settings" page the main window's tab shows, made over the program's instances: each call
// builds fresh general and shortcut screens and the Qt page drawing them, in the chosen theme.

#include <QWidget>
#include <functional>

#include "app/composition_root.h"

namespace tovalo::qt {

std::function<QWidget*(QWidget*)> settingsPageFactory(const CompositionRoot& root);

}  // namespace tovalo::qt
