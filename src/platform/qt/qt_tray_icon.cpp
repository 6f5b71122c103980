/*
 * Builds the program's icons: its bitmap icon, its symbolic tray icon taken from the theme or the
 * built-in copy, and a white drawn fallback. trayIconFor picks one of these for each kind of image
 * the status item asks for.
 */
#include "platform/qt/qt_tray_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QString>
#include <cmath>

namespace tovalo::qt {

QIcon programIcon() {
    return QIcon(QStringLiteral(":/icons/tovalo.png"));
}

QIcon programSymbolicIcon() {
    const QIcon builtIn(QStringLiteral(":/icons/tray-symbolic.svg"));
    const QString desktopFileName = QGuiApplication::desktopFileName();
    // Without a desktop file name there is no themed name to look up.
    if (desktopFileName.isEmpty()) {
        return builtIn;
    }
    return QIcon::fromTheme(desktopFileName + QStringLiteral("-symbolic"), builtIn);
}

QIcon drawnStatusIcon(double devicePixelRatio) {
    // Pixel side of the bitmap, rounded up: at ratio 1.5 it is 18 × 1.5 = 27 pixels, and at 1.25
    // the 22.5 becomes 23.
    const int side = static_cast<int>(std::ceil(18 * devicePixelRatio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.4));
    painter.setBrush(Qt::NoBrush);
    // Laid out with the origin at the bottom left, as the rectangles were specified; flipped
    // here because Qt's y grows downwards.
    const auto rounded = [&](double x, double y, double width, double height) {
        // Example: rounded(2.5, 3, 13, 10) lands at top 18 − 3 − 10 = 5 in Qt's coordinates.
        painter.drawRoundedRect(QRectF(x, 18 - y - height, width, height), 2, 2);
    };
    rounded(2.5, 3, 13, 10);
    rounded(5, 5, 10, 10);
    painter.end();
    return QIcon(pixmap);
}

QIcon trayIconFor(const StatusItemImage& image) {
    switch (image.kind) {
        case StatusItemImage::Kind::symbol: {
            const QIcon themed = QIcon::fromTheme(QString::fromStdString(image.symbolName));
            return themed.isNull() ? programSymbolicIcon() : themed;
        }
        case StatusItemImage::Kind::applicationIcon:
            return programSymbolicIcon();
        case StatusItemImage::Kind::drawn:
            return drawnStatusIcon();
    }
    // Reached only for a kind value outside the enumerators.
    return programSymbolicIcon();
}

}  // namespace tovalo::qt
