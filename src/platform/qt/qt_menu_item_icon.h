#pragma once

// An application icon of the X11 backend as a menu item's icon: drawn from its file, its theme
// name or the pixels a window published, at the size the core asks for. Null when the image is
// of another kind or cannot be loaded (the item then shows no icon).

#include <QIcon>

#include "base/geometry.h"
#include "platform/image.h"

namespace tovalo::qt {

QIcon menuItemIcon(const ImageRef& image, const Size& size);

}  // namespace tovalo::qt
