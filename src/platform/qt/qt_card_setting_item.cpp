/*
 * Lays out one settings row inside margins that leave room for a hand-painted shadow. paintEvent
 * then draws the shadow and the rounded card background into that same outline. cardRect must
 * inset by exactly what the constructor's margins reserve beyond the padding, or the text would
 * spill off the card. setLook only swaps the look used for painting.
 */
#include "platform/qt/qt_card_setting_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "platform/qt/qt_control_look.h"
#include "screens/card_setting_item.h"

namespace tovalo::qt {
namespace {

using Card = CardSettingItem;

// Room for the shadow around the card: its radius, plus its offset below.
constexpr int kShadowRoom = static_cast<int>(Card::kShadowRadius);

}  // namespace

QtCardSettingItem::QtCardSettingItem(const QString& title, const QString& description,
                                     QWidget* control, QWidget* parent)
    : QWidget(parent), look_(lightControlLook()), control_(control) {
    // Each margin is the shadow room plus the padding, and the bottom one also gets the shadow's
    // downward offset. For example, room 8, padding 12 and offset 2 give margins of 20, 20, 20 and
    // 22.
    const int padding = static_cast<int>(Card::kPadding);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kShadowRoom + padding, kShadowRoom + padding, kShadowRoom + padding,
                            kShadowRoom + padding + static_cast<int>(Card::kShadowOffsetY));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(title, this);
    texts->addWidget(title_);
    if (!description.isEmpty()) {
        description_ = new QLabel(description, this);
        description_->setWordWrap(true);
        description_->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(description_);
    }
    row->addLayout(texts, 1);
    if (control_) {
        // Reparenting makes the card own the control, so it is deleted with the card.
        control_->setParent(this);
        row->addWidget(control_, 0, Qt::AlignVCenter);
    }
}

void QtCardSettingItem::setLook(const ThemedLook& look) {
    // Repaints only when the look actually changes.
    if (!(look == look_)) {
        look_ = look;
        update();
    }
}

QRectF QtCardSettingItem::cardRect() const {
    // The same insets as the constructor's margins, without the padding, so the outline encloses
    // the row's padding.
    return QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom,
                                   -kShadowRoom - Card::kShadowOffsetY);
}

void QtCardSettingItem::paintEvent(QPaintEvent* /*event*/) {
    const auto card = CardSettingItem::from(look_.palette);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF outline = cardRect();
    // The shadow: rings of its colour, fainter outwards, moved down by its offset.
    const QColor shadow = controlColor(card.shadow, look_);
    // One ring per pixel of shadow room, drawn from the outermost inwards.
    const int rings = kShadowRoom;
    for (int ring = rings; ring >= 1; --ring) {
        QColor step = shadow;
        // Every ring gets the same share of the alpha, and the rings overlap. For example, alpha
        // 0.3 with 8 rings gives each 0.3/9: the area under the card carries all eight layers, the
        // outermost pixel only one, so the shadow fades outwards.
        step.setAlphaF(shadow.alphaF() / static_cast<float>(rings + 1));
        painter.setBrush(step);
        painter.drawRoundedRect(outline.translated(Card::kShadowOffsetX, Card::kShadowOffsetY)
                                    .adjusted(-ring, -ring, ring, ring),
                                Card::kCornerRadius + ring, Card::kCornerRadius + ring);
    }
    // The card is painted last, covering the shadow's dense middle.
    painter.setBrush(controlColor(card.background, look_));
    painter.drawRoundedRect(outline, Card::kCornerRadius, Card::kCornerRadius);
}

}  // namespace tovalo::qt
