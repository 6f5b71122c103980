#pragma once

// The window screen's small drawn symbols (no icon theme has ours): the picker (a pointer over
// a dashed window), refresh (two turning arrows), a display and the empty grid. Drawn in
// `colour` at `side` logical pixels, sharp on high-density screens.

#include <QColor>
#include <QIcon>

namespace tovalo::qt {

QIcon pickerSymbol(const QColor& colour, int side);
QIcon refreshSymbol(const QColor& colour, int side);
QIcon displaySymbol(const QColor& colour, int side);
QIcon emptyGridSymbol(const QColor& colour, int side);

}  // namespace tovalo::qt
