#include "platform/qt/qt_overlay_symbols.h"

#include <QPainter>
#include <QSvgRenderer>
#include <map>
#include <memory>

namespace tovalo::qt {
namespace {

QSvgRenderer* symbol(const std::string& name) {
    static std::map<std::string, std::unique_ptr<QSvgRenderer>> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        auto renderer = std::make_unique<QSvgRenderer>(
            QStringLiteral(":/icons/overlay/%1.svg").arg(QString::fromStdString(name)));
        found = loaded.emplace(name, renderer->isValid() ? std::move(renderer) : nullptr).first;
    }
    return found->second.get();
}

}  // namespace

bool hasOverlaySymbol(const std::string& name) {
    return symbol(name) != nullptr;
}

void drawOverlaySymbol(QPainter& painter, const QRectF& box, const std::string& name) {
    auto* renderer = symbol(name);
    if (!renderer || box.isEmpty()) {
        return;
    }
    QSizeF size = renderer->defaultSize();
    size.scale(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(box.center());
    renderer->render(&painter, target);
}

}  // namespace tovalo::qt
