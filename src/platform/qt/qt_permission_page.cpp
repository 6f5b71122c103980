/*
 * Shows a fixed-width column (title, one block per permission item, the notes and a footer row of
 * links) inside a scroll area, and redraws it from the view's state each time that state changes.
 * Item blocks are created as the item count grows and are never deleted; blocks beyond the current
 * count are hidden. Item buttons and footer links report back to the view, and showing the page
 * tells the view it was shown.
 */
#include "platform/qt/qt_permission_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/qt/qt_hover_cursor_button.h"
#include "screens/permission_view.h"

namespace tovalo::qt {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Every label on the page wraps its text and is given a pixel font size and weight.
QLabel* wrapped(int pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Wrapped texts take the height they wrap to at the column's width (the layouts would otherwise
// guess it from another width and clip them).
void fitText(QLabel* label) {
    const int width = static_cast<int>(PermissionViewLayout::kMaxWidth) - 24;
    // An empty label gets a minimum height of 0, so it takes no room; otherwise it gets the height
    // its text wraps to.
    label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(width));
}

}  // namespace

QWidget* makePermissionPage(std::shared_ptr<PermissionView> view, QWidget* parent) {
    return new QtPermissionPage(std::move(view), parent);
}

QtPermissionPage::QtPermissionPage(std::shared_ptr<PermissionView> view, QWidget* parent)
    : QWidget(parent), view_(std::move(view)) {
    // Scrolls when the window is too low for the guide and its notes.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // widgetResizable lets the inner area follow the viewport, so the stretches centre the column
    // while it fits and the page scrolls once it no longer does.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* area = new QWidget(scroll);
    auto* centred = new QVBoxLayout(area);
    auto* content = new QWidget(area);
    // The content keeps kMaxWidth whatever the window's width, which fitText relies on when it
    // measures wrapped text.
    content->setFixedWidth(static_cast<int>(PermissionViewLayout::kMaxWidth));
    centred->addStretch();
    centred->addWidget(content, 0, Qt::AlignHCenter);
    centred->addStretch();
    scroll->setWidget(area);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(static_cast<int>(PermissionViewLayout::kSpacing) / 2);
    title_ = wrapped(20, QFont::Bold, content);
    column->addWidget(title_);
    itemColumn_ = new QVBoxLayout();
    itemColumn_->setSpacing(16);
    column->addLayout(itemColumn_);
    note_ = wrapped(13, QFont::Normal, content);
    sessionNote_ = wrapped(12, QFont::Normal, content);
    sessionNote_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note_);
    column->addWidget(sessionNote_);
    footer_ = new QWidget(content);
    auto* footerRow = new QHBoxLayout(footer_);
    footerRow->setSpacing(static_cast<int>(PermissionViewLayout::kFooterSpacing));
    // The footer has two stretches, and the links are inserted between them, so the row of links
    // stays centred.
    footerRow->addStretch();
    footerRow->addStretch();
    column->addWidget(footer_);

    // The current state is drawn once, then every later state is drawn; the subscription is kept
    // for as long as the page lives.
    draw(view_->state().get());
    subscriptions_.push_back(
        view_->state().subscribe([this](const PermissionViewState& state) { draw(state); }));
}

void QtPermissionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    view_->shown();
}

void QtPermissionPage::draw(const PermissionViewState& state) {
    title_->setText(q(state.title));
    // Item blocks are only added, one for each state item beyond those already made, so a shorter
    // state later reuses and hides them.
    while (items_.size() < state.items.size()) {
        auto* item = new QWidget(this);
        auto* grid = new QVBoxLayout(item);
        grid->setContentsMargins(0, 0, 0, 0);
        ItemWidgets widgets;
        auto* head = new QHBoxLayout();
        widgets.title = wrapped(15, QFont::DemiBold, item);
        widgets.mark = wrapped(18, QFont::Bold, item);
        head->addWidget(widgets.title, 1);
        head->addWidget(widgets.mark);
        grid->addLayout(head);
        widgets.description = wrapped(13, QFont::Normal, item);
        widgets.description->setForegroundRole(QPalette::PlaceholderText);
        grid->addWidget(widgets.description);
        widgets.guide = wrapped(12, QFont::Normal, item);
        grid->addWidget(widgets.guide);
        widgets.button = new QPushButton(item);
        grid->addWidget(widgets.button, 0, Qt::AlignLeft);
        // The index is captured, and the state is read again at click time; the range check skips
        // clicks on an item that the current state no longer has.
        const std::size_t index = items_.size();
        connect(widgets.button, &QPushButton::clicked, this, [this, index] {
            const auto current = view_->state().get();
            if (index < current.items.size()) {
                view_->itemButtonTapped(current.items[index].analyticsKey);
            }
        });
        itemColumn_->addWidget(item);
        items_.push_back(widgets);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const bool present = i < state.items.size();
        auto& widgets = items_[i];
        // The title's parent is the item block, so this shows or hides the whole item.
        widgets.title->parentWidget()->setVisible(present);
        if (!present) {
            continue;
        }
        const auto& item = state.items[i];
        widgets.title->setText(q(item.title));
        // A tick for a granted item and a cross for a missing one, coloured to match below.
        widgets.mark->setText(item.granted ? QStringLiteral("\u2714") : QStringLiteral("\u2716"));
        QPalette markPalette = widgets.mark->palette();
        markPalette.setColor(QPalette::WindowText,
                             item.granted ? QColor(0x34, 0xc7, 0x59) : QColor(0xff, 0x3b, 0x30));
        widgets.mark->setPalette(markPalette);
        widgets.description->setText(q(item.description));
        widgets.guide->setText(q(item.guide));
        // An empty guide or button title hides that widget instead of leaving a blank line or an
        // empty button.
        widgets.guide->setVisible(!item.guide.empty());
        // The heights are fitted after the texts are set, because they depend on those texts.
        fitText(widgets.description);
        fitText(widgets.guide);
        widgets.button->setText(q(item.buttonTitle));
        widgets.button->setVisible(!item.buttonTitle.empty());
    }
    note_->setText(q(state.note));
    sessionNote_->setText(q(state.sessionNote));
    sessionNote_->setVisible(!state.sessionNote.empty());
    fitText(note_);
    fitText(sessionNote_);
    auto* row = static_cast<QHBoxLayout*>(footer_->layout());
    // The link buttons are rebuilt only when the number of links changes. With the same count only
    // their titles are updated, and each button keeps the id it was made with.
    if (links_.size() != state.links.size()) {
        for (auto* link : links_) {
            // Deleting a widget also takes it out of the footer's layout.
            delete link;
        }
        links_.clear();
        for (const auto& link : state.links) {
            auto* button = new QtHoverCursorButton(q(link.title), footer_);
            QFont font = button->font();
            font.setPixelSize(static_cast<int>(PermissionViewLayout::kFooterFontSize));
            button->setFont(font);
            connect(button, &QPushButton::clicked, this,
                    [this, id = link.id] { view_->footerLinkTapped(id); });
            // Inserted just before the last stretch, so the links stay in order between the two
            // stretches.
            row->insertWidget(row->count() - 1, button);
            links_.push_back(button);
        }
    } else {
        for (std::size_t i = 0; i < links_.size(); ++i) {
            links_[i]->setText(q(state.links[i].title));
        }
    }
}

}  // namespace tovalo::qt
