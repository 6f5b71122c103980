/*
 * Builds the about page's widgets once, from the view's fixed texts and the layout constants, then
 * fills in everything that changes through draw. draw runs once at construction and again on each
 * state the view publishes. Clicks on the updates button, the two switches, "check now" and the
 * footer links go straight back to the view. The footer link buttons are the only widgets made
 * after construction: draw replaces them when the number of links changes and otherwise only
 * retitles them.
 */
#include "platform/qt/qt_about_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/qt_hover_cursor_button.h"
#include "screens/about_view.h"

namespace tovalo::qt {

namespace {

// Shorthand for turning the view's std::string texts into QStrings.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Starts from the label's own font, so only the pixel size and weight differ from the platform's.
// The label is word-wrapped and parented, and the caller places it in a layout.
QLabel* label(int pixelSize, QFont::Weight weight, QWidget* parent) {
    auto* result = new QLabel(parent);
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    result->setFont(font);
    result->setWordWrap(true);
    return result;
}

}  // namespace

QtAboutPage::QtAboutPage(std::shared_ptr<AboutView> view, QWidget* parent)
    : QWidget(parent), view_(std::move(view)) {
    const auto& texts = view_->texts();
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    // The content column has a fixed width and sits between two stretches, so it stays centred
    // vertically and horizontally at any window size.
    content->setFixedWidth(static_cast<int>(AboutViewLayout::kWidth));
    outer->addStretch();
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch();
    auto* column = new QVBoxLayout(content);
    column->setSpacing(static_cast<int>(AboutViewLayout::kSpacing));

    auto* card = new QWidget(content);
    card->setFixedWidth(static_cast<int>(AboutViewLayout::kCardMaxWidth));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setSpacing(24);
    auto* icon = new QLabel(card);
    const int iconSize = static_cast<int>(AboutViewLayout::kIconSize);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/tovalo.png")).pixmap(iconSize, iconSize));
    icon->setFixedSize(iconSize, iconSize);
    cardRow->addWidget(icon, 0, Qt::AlignTop);
    auto* info = new QVBoxLayout();
    info->setSpacing(6);
    name_ = label(static_cast<int>(AboutViewLayout::kNameFontSize), QFont::DemiBold, card);
    subtitle_ = label(static_cast<int>(AboutViewLayout::kSubtitleFontSize), QFont::Medium, card);
    version_ = label(static_cast<int>(AboutViewLayout::kVersionFontSize), QFont::Normal, card);
    version_->setForegroundRole(QPalette::PlaceholderText);
    // Mouse-selectable so the version and build can be copied.
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addWidget(name_);
    info->addWidget(subtitle_);
    info->addWidget(version_);
    updates_ = new QPushButton(q(texts.updates), card);
    // Each connection has this page as its context, so it ends when the page is destroyed.
    connect(updates_, &QPushButton::clicked, this, [this] { view_->updatesButtonTapped(); });
    info->addWidget(updates_, 0, Qt::AlignLeft);
    note_ = label(static_cast<int>(AboutViewLayout::kVersionFontSize), QFont::Normal, card);
    note_->setForegroundRole(QPalette::PlaceholderText);
    info->addWidget(note_);
    // Wrapped texts need a known width to take the height they wrap to.
    const int textWidth = static_cast<int>(AboutViewLayout::kCardMaxWidth) - iconSize - 24 -
                          cardRow->contentsMargins().left() - cardRow->contentsMargins().right();
    // A wrapped label only reports the height it wraps to once its width is fixed. As an example,
    // a 480-pixel card with a 96-pixel icon and 11-pixel margins on each side leaves 480 - 96 - 24
    // - 22 = 338 pixels.
    for (auto* text : {name_, subtitle_, version_, note_}) {
        text->setFixedWidth(textWidth);
    }

    // menu_ is held as a QWidget, so the cast is needed to reach the frame shape; draw decides
    // whether it is visible.
    menu_ = new QFrame(card);
    static_cast<QFrame*>(menu_)->setFrameShape(QFrame::StyledPanel);
    menu_->setFixedWidth(static_cast<int>(AboutViewLayout::kMenuWidth));
    auto* menuColumn = new QVBoxLayout(menu_);
    menuColumn->setSpacing(static_cast<int>(AboutViewLayout::kMenuSpacing));
    autoCheck_ = new QCheckBox(q(texts.autoCheck), menu_);
    autoDownload_ = new QCheckBox(q(texts.autoDownload), menu_);
    checkNow_ = new QPushButton(q(texts.checkNow), menu_);
    menuColumn->addWidget(autoCheck_);
    menuColumn->addWidget(autoDownload_);
    menuColumn->addWidget(checkNow_, 0, Qt::AlignLeft);
    // QCheckBox::clicked fires only on user input, not on the setChecked calls in draw, so
    // redrawing never writes the settings back to the view.
    connect(autoCheck_, &QCheckBox::clicked, this,
            [this](bool on) { view_->setAutoCheckUpdates(on); });
    connect(autoDownload_, &QCheckBox::clicked, this,
            [this](bool on) { view_->setAutoInstallUpdates(on); });
    connect(checkNow_, &QPushButton::clicked, this, [this] { view_->checkNowTapped(); });
    info->addWidget(menu_);
    cardRow->addLayout(info, 1);
    column->addWidget(card, 0, Qt::AlignHCenter);

    auto* footer = new QWidget(content);
    footer->setMinimumHeight(static_cast<int>(AboutViewLayout::kFooterHeight));
    auto* footerColumn = new QVBoxLayout(footer);
    auto* separator = new QWidget(footer);
    // A one-pixel strip filled with the palette's Mid colour serves as the footer's separator
    // line.
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    separator->setBackgroundRole(QPalette::Mid);
    footerColumn->addWidget(separator);
    summary_ = label(static_cast<int>(AboutViewLayout::kFooterFontSize), QFont::Normal, footer);
    summary_->setForegroundRole(QPalette::PlaceholderText);
    summary_->setAlignment(Qt::AlignHCenter);
    footerColumn->addWidget(summary_);
    // Starts empty; draw adds the link buttons and the stretches around them.
    linkRow_ = new QHBoxLayout();
    linkRow_->setSpacing(static_cast<int>(AboutViewLayout::kFooterSpacing));
    footerColumn->addLayout(linkRow_);
    column->addWidget(footer);

    // Draws the current state before subscribing. The subscription is kept in subscriptions_, so
    // updates arrive only while the page exists.
    draw(view_->state().get());
    subscriptions_.push_back(
        view_->state().subscribe([this](const AboutViewState& state) { draw(state); }));
}

// Pushes one state into the widgets.
void QtAboutPage::draw(const AboutViewState& state) {
    name_->setText(q(state.name));
    subtitle_->setText(q(state.subtitle));
    // For example, versionText "1.2" and build "345" show as "1.2 (345)".
    version_->setText(q(state.versionText) + QStringLiteral(" (") + q(state.build) +
                      QStringLiteral(")"));
    updates_->setVisible(state.hasUpdateMenu);
    note_->setText(q(state.updatesNote));
    note_->setVisible(!state.updatesNote.empty());
    // The menu needs both a feed (hasUpdateMenu) and the menu being open (showingUpdateMenu).
    menu_->setVisible(state.hasUpdateMenu && state.showingUpdateMenu);
    autoCheck_->setChecked(state.autoCheckUpdates);
    autoDownload_->setChecked(state.autoInstallUpdates);
    summary_->setText(q(state.summaryText));
    // Buttons are rebuilt only when the count differs. When the first state has no links, the
    // counts already match and nothing is added.
    if (links_.size() != state.links.size()) {
        for (auto* link : links_) {
            // deleteLater defers the deletion to the event loop, so a button is not destroyed
            // while its own clicked signal may still be running.
            link->deleteLater();
        }
        links_.clear();
        // A stretch on each side centres the buttons in the row.
        linkRow_->addStretch();
        for (const auto& link : state.links) {
            auto* button = new QtHoverCursorButton(q(link.title), this);
            QFont font = button->font();
            font.setPixelSize(static_cast<int>(AboutViewLayout::kFooterFontSize));
            button->setFont(font);
            connect(button, &QPushButton::clicked, this,
                    [this, id = link.id] { view_->footerLinkTapped(id); });
            linkRow_->addWidget(button);
            links_.push_back(button);
        }
        linkRow_->addStretch();
    } else {
        // Same number of links: the existing buttons and their connections stay, and only their
        // titles are refreshed.
        for (std::size_t i = 0; i < links_.size(); ++i) {
            links_[i]->setText(q(state.links[i].title));
        }
    }
}

}  // namespace tovalo::qt
