/*
 * Turns an X11 icon image into a QIcon of exactly the requested size. It takes raw ARGB pixels
 * first, then a file path, then a theme name. Anything else, or a failure at any step, gives a
 * null icon.
 */
#include "platform/qt/qt_menu_item_icon.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <cmath>

#include "platform/x11/x11_icon_image.h"

namespace tovalo::qt {

QIcon menuItemIcon(const ImageRef& image, const Size& size) {
    const auto* icon = dynamic_cast<const x11::X11IconImage*>(image.get());
    if (icon == nullptr) {
        return {};
    }
    // Rounded to whole pixels: 15.6 by 16.4 becomes 16 by 16; an empty result returns a null icon
    // below.
    const QSize target(static_cast<int>(std::lround(size.width)),
                       static_cast<int>(std::lround(size.height)));
    QIcon source;
    if (icon->hasPixels()) {
        const auto width = static_cast<int>(icon->size().width);
        const auto height = static_cast<int>(icon->size().height);
        // Too few pixels for width times height would read past the buffer, so the icon is
        // refused.
        if (icon->argbPixels().size() <
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
            return {};
        }
        // Non-premultiplied ARGB, one 32-bit value per pixel: Qt's ARGB32 in host order.
        const QImage pixels(reinterpret_cast<const uchar*>(icon->argbPixels().data()), width,
                            height, width * 4, QImage::Format_ARGB32);
        // copy() detaches the image from the icon's buffer, which the QImage only borrows.
        source = QIcon(QPixmap::fromImage(pixels.copy()));
    } else if (!icon->path().empty()) {
        source = QIcon(QString::fromStdString(icon->path()));
    } else if (!icon->themeName().empty()) {
        source = QIcon::fromTheme(QString::fromStdString(icon->themeName()));
    }
    if (source.isNull() || target.isEmpty()) {
        return {};
    }
    QPixmap pixmap = source.pixmap(target);
    if (pixmap.isNull()) {
        return {};
    }
    // Icons only ever shrink to the size asked for; a small one is enlarged here.
    if (pixmap.size() != target) {
        pixmap = pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return QIcon(pixmap);
}

}  // namespace tovalo::qt
