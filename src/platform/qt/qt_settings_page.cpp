/*
 * Builds the settings page: a row of pill tabs above a stacked widget holding the scrolled General
 * page and the Shortcuts page. Every control sends only what the user does to GeneralSettingsView
 * or ShortcutsSettingsTab. Controls listen to activated, clicked and idClicked, which Qt emits for
 * user input and not for setCurrentIndex or setChecked, so redrawing does not loop back. State
 * subscriptions call draw and drawShortcuts, which set each control from the state; the
 * constructor builds every widget before the first draw, since draw dereferences them all.
 * Shortcut rows are built once from the first state, while the tag area is rebuilt on every draw.
 */
#include "platform/qt/qt_settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <optional>

#include "app/shortcuts_settings_tab.h"
#include "platform/qt/qt_application_chooser.h"
#include "platform/qt/qt_card_setting_item.h"
#include "platform/qt/qt_pill_button.h"
#include "platform/qt/qt_radio_button.h"
#include "platform/qt/qt_shortcut_recorder.h"
#include "platform/qt/qt_ticked_slider.h"
#include "screens/general_settings_view.h"

namespace tovalo::qt {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Truncates toward zero, so 12.7 points become 12 pixels.
int px(double points) {
    return static_cast<int>(points);
}

// A 14 x 14 window outline with an 8 x 8 dot in the position's corner.
QIcon miniatureWindow(OverlayButtonPosition position, const QColor& color) {
    // 28 x 28 pixels at ratio 2 give 14 x 14 logical units; the 0.5 offset centres the 1-unit pen
    // on the pixel grid, and the dot sits at 1.5 or 4.5, so either way it ends inside the 13-unit
    // frame (4.5 + 8 = 12.5).
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
    // Leading counts as left and top-* counts as top; any other value puts the dot at the bottom
    // or right.
    const bool left = position == OverlayButtonPosition::topLeading ||
                      position == OverlayButtonPosition::bottomLeading;
    const bool top = position == OverlayButtonPosition::topLeading ||
                     position == OverlayButtonPosition::topTrailing;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(left ? 1.5 : 4.5, top ? 1.5 : 4.5, 8, 8));
    return QIcon(pixmap);
}

// Linear search by position; a value not in the array yields 0, so it draws as the first entry.
template <typename Enum, std::size_t N>
int indexOf(const std::array<Enum, N>& all, Enum value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (all[i] == value) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// Small 11 px wrapping label in the placeholder colour, used for the opacity text and the shortcut
// captions and messages.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

}  // namespace

QtSettingsPage::QtSettingsPage(std::shared_ptr<GeneralSettingsView> view,
                               std::shared_ptr<ShortcutsSettingsTab> shortcuts,
                               std::shared_ptr<const Translator> translator, QWidget* parent)
    : QWidget(parent),
      view_(std::move(view)),
      shortcuts_(std::move(shortcuts)),
      translator_(std::move(translator)) {
    const auto& texts = view_->texts();
    auto* layout = new QVBoxLayout(this);
    auto* switcher = new QHBoxLayout();
    switcher->setSpacing(px(GeneralSettingsLayout::kTabSpacing));
    switcher->setContentsMargins(12, 6, 12, 6);
    switcher->addStretch();
    const QString labels[] = {q(texts.generalTab), q(texts.shortcutsTab)};
    // labels[i] gives each tab its text in the order of kAllSettingsTabs: general first, then
    // shortcuts.
    for (std::size_t i = 0; i < kAllSettingsTabs.size(); ++i) {
        auto* tab = new QtPillButton(labels[i], this);
        tab->setCheckable(true);
        tab->setPadding(QMargins(12, 5, 12, 5));
        QFont font = tab->font();
        font.setPixelSize(px(GeneralSettingsLayout::kTabFontSize));
        font.setWeight(QFont::DemiBold);
        tab->setFont(font);
        // A click only tells the view; the checked tab and the shown page change when the view's
        // new state is drawn.
        connect(tab, &QAbstractButton::clicked, this,
                [this, i] { view_->selectTab(kAllSettingsTabs[i]); });
        switcher->addWidget(tab);
        tabs_.push_back(tab);
    }
    switcher->addStretch();
    layout->addLayout(switcher);

    pages_ = new QStackedWidget(this);
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildGeneral());
    // Kept so eventFilter can hand wheel events to the scroll area.
    scrollViewport_ = scroll->viewport();
    // The wheel scrolls the page: it never turns the opacity or a picker passed over on the way.
    for (QWidget* control : std::initializer_list<QWidget*>{opacity_, theme_, language_}) {
        // These controls exist only once buildGeneral has run, so this must follow setWidget.
        control->installEventFilter(this);
    }
    pages_->addWidget(scroll);
    pages_->addWidget(buildShortcuts());
    layout->addWidget(pages_, 1);

    // Draws the current state first, then redraws on each later one; shortcuts follow the same
    // pattern only when a tab was given.
    draw(view_->state().get());
    subscriptions_.push_back(
        view_->state().subscribe([this](const GeneralSettingsState& state) { draw(state); }));
    if (shortcuts_) {
        drawShortcuts(shortcuts_->state().get());
        subscriptions_.push_back(shortcuts_->state().subscribe(
            [this](const ShortcutsTabState& state) { drawShortcuts(state); }));
    }
}

QtSettingsPage::~QtSettingsPage() = default;

void QtSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Reports each show, not just the first one.
    view_->shown();
}

// Cards, radios and tabs draw themselves from the look; update repaints the page itself.
void QtSettingsPage::setLook(const ThemedLook& look) {
    for (auto* card : cards_) {
        card->setLook(look);
    }
    for (auto* radio : radios_) {
        radio->setLook(look);
    }
    for (auto* tab : tabs_) {
        tab->setLook(look);
    }
    update();
}

bool QtSettingsPage::eventFilter(QObject* watched, QEvent* event) {
    // Sending the wheel to the viewport and returning true keeps the slider and pickers from
    // handling it; without a viewport the event goes on as usual.
    if (event->type() == QEvent::Wheel && scrollViewport_ != nullptr) {
        QCoreApplication::sendEvent(scrollViewport_, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* QtSettingsPage::buildGeneral() {
    const auto& texts = view_->texts();
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    const int padding = px(GeneralSettingsLayout::kGeneralPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(10);
    // Each card gets a fixed content width and a minimum title width so titles line up across
    // rows; cards_ keeps them for setLook.
    auto addRow = [&](const std::string& title, const QString& description, QWidget* control) {
        auto* card = new QtCardSettingItem(q(title), description, control, page);
        card->titleLabel()->setMinimumWidth(px(GeneralSettingsLayout::kLabelWidth));
        card->setFixedWidth(px(GeneralSettingsLayout::kContentWidth));
        column->addWidget(card, 0, Qt::AlignHCenter);
        cards_.push_back(card);
        return card;
    };

    theme_ = new QComboBox();
    theme_->addItems({q(texts.themeSystem), q(texts.themeLight), q(texts.themeDark)});
    theme_->setFixedWidth(px(GeneralSettingsLayout::kThemePickerWidth));
    // The index picks from kAllAppThemes by position, so the items must stay in its order: system,
    // light, dark.
    connect(theme_, &QComboBox::activated, this, [this](int index) {
        view_->selectTheme(kAllAppThemes.at(static_cast<std::size_t>(index)));
    });
    addRow(texts.appearance, {}, theme_);

    launchAtLogin_ = new QCheckBox();
    // clicked carries the new checked state and is not sent when draw calls setChecked.
    connect(launchAtLogin_, &QCheckBox::clicked, this,
            [this](bool on) { view_->setLaunchAtLogin(on); });
    addRow(texts.launchAtLogin, {}, launchAtLogin_);

    showInTray_ = new QCheckBox();
    connect(showInTray_, &QCheckBox::clicked, this, [this](bool on) { view_->setShowInTray(on); });
    addRow(texts.showInTray, {}, showInTray_);

    auto* modes = new QWidget();
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(px(GeneralSettingsLayout::kRadioSpacing));
    modes_ = new QButtonGroup(this);
    const QString modeLabels[] = {q(texts.hover), q(texts.click), q(texts.none)};
    for (std::size_t i = 0; i < kAllOverlayActivationModes.size(); ++i) {
        auto* radio = new QtRadioButton(modeLabels[i], modes);
        // Each radio's id is its index in kAllOverlayActivationModes, which draw and the idClicked
        // handler both rely on.
        modes_->addButton(radio, static_cast<int>(i));
        radios_.push_back(radio);
        modeRow->addWidget(radio);
    }
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        view_->selectActivationMode(kAllOverlayActivationModes.at(static_cast<std::size_t>(id)));
    });
    addRow(texts.activationMode, q(texts.activationModeCaption), modes);

    auto* grid = new QWidget();
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(12);
    gridLayout->setVerticalSpacing(8);
    positions_ = new QButtonGroup(this);
    // Labels run in the order of kAllOverlayButtonPositions: top left, top right, bottom left,
    // bottom right.
    const QString positionLabels[] = {q(texts.topLeft), q(texts.topRight), q(texts.bottomLeft),
                                      q(texts.bottomRight)};
    for (std::size_t i = 0; i < kAllOverlayButtonPositions.size(); ++i) {
        auto* button = new QPushButton(
            miniatureWindow(kAllOverlayButtonPositions[i], palette().color(QPalette::Text)),
            positionLabels[i], grid);
        button->setCheckable(true);
        button->setMinimumWidth(px(GeneralSettingsLayout::kPositionButtonMinWidth));
        positions_->addButton(button, static_cast<int>(i));
        // Two per row: index 3 goes to row 3 / 2 = 1 and column 3 % 2 = 1, the bottom right cell.
        gridLayout->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    connect(positions_, &QButtonGroup::idClicked, this, [this](int id) {
        view_->selectButtonPosition(kAllOverlayButtonPositions.at(static_cast<std::size_t>(id)));
    });
    addRow(texts.buttonPosition, q(texts.buttonPositionCaption), grid);

    auto* opacity = new QWidget();
    auto* opacityRow = new QHBoxLayout(opacity);
    opacityRow->setContentsMargins(0, 0, 0, 0);
    const auto& slider = view_->opacitySlider();
    // Starts at the view's current slider value; moving it reports each value to the view, and
    // draw sets it back through setBoundValue.
    opacity_ = new QtTickedSlider(slider.value(), GeneralSettingsView::kMinOpacity,
                                  GeneralSettingsView::kMaxOpacity,
                                  GeneralSettingsView::kOpacityTickMarks, opacity);
    opacity_->setFixedWidth(px(GeneralSettingsLayout::kSliderWidth));
    connect(opacity_, &QtTickedSlider::valueMoved, this,
            [this](double value) { view_->opacitySliderMoved(value); });
    // Empty until the first draw sets the text from the state.
    opacityText_ = caption({}, opacity);
    opacityText_->setFixedWidth(px(GeneralSettingsLayout::kOpacityLabelWidth));
    opacityRow->addWidget(opacity_);
    opacityRow->addWidget(opacityText_);
    addRow(texts.opacity, {}, opacity);

    auto* manage = new QPushButton(q(texts.manage));
    manage_ = manage;
    connect(manage, &QPushButton::clicked, this, [this] { view_->manageTapped(); });
    addRow(texts.excludedApps, q(texts.excludedAppsCaption), manage);
    // Holds the excluded applications' tags below their card, indented by the icon frame so they
    // line up with the card's content; drawTags refills it.
    tagArea_ = new QWidget(page);
    tagArea_->setFixedWidth(px(GeneralSettingsLayout::kContentWidth));
    tagLayout_ = new QVBoxLayout(tagArea_);
    tagLayout_->setContentsMargins(px(GeneralSettingsLayout::kIconFrame), 0, 0, 0);
    tagLayout_->setSpacing(6);
    column->addWidget(tagArea_, 0, Qt::AlignHCenter);

    language_ = new QComboBox();
    language_->addItems(
        {q(texts.languageSystem), q(texts.languageEnglish), q(texts.languageChinese)});
    language_->setFixedWidth(px(GeneralSettingsLayout::kThemePickerWidth));
    connect(language_, &QComboBox::activated, this, [this](int index) {
        view_->selectLanguage(kAllAppLanguages.at(static_cast<std::size_t>(index)));
    });
    addRow(texts.language, {}, language_);
    // The stretch keeps the cards at the top when the page is taller than they are.
    column->addStretch();
    return page;
}

QWidget* QtSettingsPage::buildShortcuts() {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    const int padding = px(GeneralSettingsLayout::kShortcutsPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    // Without a shortcuts tab the page stays empty and shortcutRows_ stays empty, so the test
    // accessors for rows would throw.
    if (!shortcuts_) {
        column->addStretch();
        return page;
    }
    // Rows come from the state at build time only; later states refill these widgets by index and
    // never add or remove rows.
    for (const auto& row : shortcuts_->state().get().rows) {
        ShortcutRowWidgets widgets;
        widgets.row = new QWidget(page);
        auto* grid = new QGridLayout(widgets.row);
        widgets.label = new QLabel(widgets.row);
        widgets.label->setFixedWidth(px(ShortcutsTabLayout::kLabelWidth));
        widgets.recorder = new QtShortcutRecorder(shortcuts_, row.name, widgets.row);
        auto* clear = new QToolButton(widgets.row);
        widgets.clear = clear;
        connect(clear, &QToolButton::clicked, this,
                [this, name = row.name] { shortcuts_->clearShortcut(name); });
        widgets.caption = caption({}, widgets.row);
        widgets.message = caption({}, widgets.row);
        QPalette warning = widgets.message->palette();
        // The message is drawn in a fixed red by overriding WindowText in its own palette.
        warning.setColor(QPalette::WindowText, QColor(0xd7, 0x3a, 0x2f));
        widgets.message->setPalette(warning);
        widgets.message->setForegroundRole(QPalette::WindowText);
        // Label, recorder and clear button on the first grid row; caption and message each span
        // all three columns below.
        grid->addWidget(widgets.label, 0, 0);
        grid->addWidget(widgets.recorder, 0, 1);
        grid->addWidget(clear, 0, 2);
        grid->addWidget(widgets.caption, 1, 0, 1, 3);
        grid->addWidget(widgets.message, 2, 0, 1, 3);
        widgets.row->setFixedWidth(px(GeneralSettingsLayout::kContentWidth));
        column->addWidget(widgets.row, 0, Qt::AlignHCenter);
        shortcutRows_.push_back(widgets);
    }
    column->addStretch();
    return page;
}

void QtSettingsPage::draw(const GeneralSettingsState& state) {
    // The view's tab picks both the checked pill and the stacked page; only one pill ends checked.
    const int tab = indexOf(kAllSettingsTabs, state.selectedTab);
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        tabs_[i]->setChecked(static_cast<int>(i) == tab);
    }
    pages_->setCurrentIndex(tab);
    theme_->setCurrentIndex(indexOf(kAllAppThemes, state.theme));
    launchAtLogin_->setChecked(state.launchAtLogin);
    showInTray_->setChecked(state.showInTray);
    // Ids are the array indexes set at build time, so button() finds the radio for the state's
    // mode.
    modes_->button(indexOf(kAllOverlayActivationModes, state.activationMode))->setChecked(true);
    positions_->button(indexOf(kAllOverlayButtonPositions, state.buttonPosition))->setChecked(true);
    opacity_->setBoundValue(state.opacity);
    opacityText_->setText(q(state.opacityText));
    language_->setCurrentIndex(indexOf(kAllAppLanguages, state.language));
    drawTags(state);
    // Opens only on request and only when none is open; chooser_ returns to null when the dialog
    // finishes, so a later request opens a new one.
    if (state.isChoosingApplication && chooser_ == nullptr) {
        openChooser(state);
    }
}

void QtSettingsPage::drawTags(const GeneralSettingsState& state) {
    // takeAt(0) until null empties the layout; deleteLater defers deletion to the event loop, so
    // if this redraw was reached from a tag's own click, that button is not destroyed while its
    // signal is still being delivered.
    while (auto* item = tagLayout_->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    // The old buttons are on their way out, so their pointers are dropped before new rows are
    // collected.
    tagRows_.clear();
    for (const auto& row : state.tagRows) {
        auto* line = new QWidget(tagArea_);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(6);
        std::vector<QAbstractButton*> buttons;
        for (const auto& tag : row) {
            auto* button = new QToolButton(line);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIcon(applicationIcon(tag.app));
            button->setIconSize(QSize(16, 16));
            // Clicking anywhere on the tag, including its name, removes the application.
            button->setText(q(tag.app.name) + QStringLiteral("  \u2715"));
            QFont font = button->font();
            font.setPixelSize(11);
            button->setFont(font);
            button->setAutoRaise(false);
            connect(button, &QToolButton::clicked, this,
                    [this, id = tag.app.bundleIdentifier] { view_->removeTagTapped(id); });
            lineLayout->addWidget(button);
            buttons.push_back(button);
        }
        lineLayout->addStretch();
        tagLayout_->addWidget(line);
        tagRows_.push_back(std::move(buttons));
    }
    // Hidden with no tags, so the empty area takes up no space under the card.
    tagArea_->setVisible(!state.tagRows.empty());
}

void QtSettingsPage::openChooser(const GeneralSettingsState& state) {
    QtApplicationChooser::Texts texts{
        q(view_->texts().chooserTitle),
        //: Opens a file dialog for an application that is not in the list.
        q(translator_->translate("QtSettingsPage", "Other Application…"))};
    chooser_ = new QtApplicationChooser(state.availableApps, texts, this);
    // Qt deletes the dialog when it closes; the finished handler clears chooser_ so it never
    // points at it afterwards.
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    // The flag is shared by all three handlers: choosing from the list excludes that application
    // and reports no file, choosing a file reports its path, and finishing with no choice reports
    // nullopt so the view leaves the choosing state.
    auto chosen = std::make_shared<bool>(false);
    connect(chooser_, &QtApplicationChooser::applicationChosen, this,
            [this, chosen](const QString& bundleID) {
                *chosen = true;
                view_->setExcluded(bundleID.toStdString(), true);
                view_->applicationChosen(std::nullopt);
            });
    connect(chooser_, &QtApplicationChooser::fileChosen, this, [this, chosen](const QString& path) {
        *chosen = true;
        view_->applicationChosen(path.toStdString());
    });
    connect(chooser_, &QDialog::finished, this, [this, chosen] {
        chooser_ = nullptr;
        if (!*chosen) {
            view_->applicationChosen(std::nullopt);
        }
    });
    // open() shows the dialog window-modal and returns at once; the results come back through the
    // handlers above.
    chooser_->open();
}

void QtSettingsPage::drawShortcuts(const ShortcutsTabState& state) {
    // Only as many rows as were built at startup are drawn; extra state rows are ignored.
    for (std::size_t i = 0; i < state.rows.size() && i < shortcutRows_.size(); ++i) {
        const auto& row = state.rows[i];
        auto& widgets = shortcutRows_[i];
        widgets.label->setText(q(row.label));
        widgets.label->setForegroundRole(row.isEnabled ? QPalette::WindowText
                                                       : QPalette::PlaceholderText);
        widgets.caption->setText(q(row.caption));
        widgets.caption->setVisible(!row.caption.empty());
        widgets.message->setText(q(row.message));
        widgets.message->setVisible(!row.message.empty());
        // A recording row shows the prompt, a row with no shortcut shows the empty text, and any
        // other row shows its shortcut.
        const std::string& text = row.isRecording            ? state.recordingPrompt
                                  : row.shortcutText.empty() ? state.emptyText
                                                             : row.shortcutText;
        widgets.recorder->showState(q(text), row.isRecording);
        widgets.recorder->setEnabled(row.isEnabled);
        widgets.clear->setText(QStringLiteral("\u2715"));
        widgets.clear->setToolTip(q(state.clearTitle));
        // Clearing needs an enabled row that holds a shortcut.
        widgets.clear->setEnabled(row.isEnabled && !row.shortcutText.empty());
        widgets.row->setEnabled(row.isEnabled);
    }
}

}  // namespace tovalo::qt
