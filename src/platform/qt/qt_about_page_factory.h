#pragma once

// The "About" page the main window's tab shows, made over the program's instances: each call
// builds a fresh about screen and the Qt page drawing it.

#include <QWidget>
#include <functional>

#include "app/composition_root.h"

namespace tovalo::qt {

std::function<QWidget*(QWidget*)> aboutPageFactory(const CompositionRoot& root);

}  // namespace tovalo::qt
