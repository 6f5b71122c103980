/*
 * Loads overlay symbols from the SVG files under the resource path :/icons/overlay/ and draws
 * them. All three public functions go through one cache that keeps a renderer per name.
 * hasOverlaySymbol only asks the cache. overlaySymbolPixmap makes a transparent pixmap and draws
 * into it through drawOverlaySymbol.
 */
#include "platform/qt/qt_overlay_symbols.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <memory>

namespace tovalo::qt {
namespace {

QSvgRenderer* symbol(const std::string& name) {
    // A function-local static that every caller shares. A name whose file is absent or whose SVG
    // is invalid is stored as null, so later lookups of it neither touch the resource tree nor
    // load again.
    static std::map<std::string, std::unique_ptr<QSvgRenderer>> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        const QString path =
            QStringLiteral(":/icons/overlay/%1.svg").arg(QString::fromStdString(name));
        // Asked for names it may not have: not there is no fault.
        auto renderer = QFile::exists(path) ? std::make_unique<QSvgRenderer>(path) : nullptr;
        found =
            loaded.emplace(name, renderer && renderer->isValid() ? std::move(renderer) : nullptr)
                .first;
    }
    return found->second.get();
}

}  // namespace

bool QtOverlaySymbolLookup::hasSymbol(std::string_view name) const {
    return hasOverlaySymbol(std::string(name));
}

bool hasOverlaySymbol(const std::string& name) {
    return symbol(name) != nullptr;
}

void drawOverlaySymbol(QPainter& painter, const QRectF& box, const std::string& name) {
    auto* renderer = symbol(name);
    if (!renderer || box.isEmpty()) {
        return;
    }
    // Example: a 24×12 symbol in a 40×40 box is scaled to 40×20, then centred, leaving 10 pixels
    // above and 10 below.
    QSizeF size = renderer->defaultSize();
    size.scale(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(box.center());
    renderer->render(&painter, target);
}

QPixmap overlaySymbolPixmap(const std::string& name, int size, qreal ratio) {
    // The device size is the logical size times the ratio, rounded. For example, size 16 at ratio
    // 1.5 gives a 24×24 pixmap. Once the ratio is set, that pixmap counts as 16×16 logical pixels,
    // so the drawing box stays 0–16.
    QPixmap pixmap(static_cast<int>(std::lround(size * ratio)),
                   static_cast<int>(std::lround(size * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawOverlaySymbol(painter, QRectF(0, 0, size, size), name);
    return pixmap;
}

}  // namespace tovalo::qt
