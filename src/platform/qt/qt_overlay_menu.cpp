/*
 * Builds and updates an overlay's popup menu. The constructor lays out the menu in a fixed light
 * palette: an open-main-window row, a divider, then sections for activation mode, button position,
 * opacity and auto-unpin, each with a header symbol and title. Every widget's input is forwarded
 * to the shared OverlayControls. render copies a state back into the widgets and repositions the
 * menu while it is shown. popUp and placeBesideBar place the menu beside its bar, clamped to the
 * bar's screen. Any hide deletes the menu later; only a hide not started by closeQuietly reports
 * menuDismissed to the controls.
 */
#include "platform/qt/qt_overlay_menu.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "pinning/overlay_control_bar_layout.h"
#include "pinning/overlay_controls.h"
#include "platform/qt/qt_overlay_symbols.h"
#include "platform/qt/qt_radio_button.h"
#include "platform/qt/qt_ticked_slider.h"
#include "prefs/app_styles.h"

namespace tovalo::qt {
namespace {

using Layout = OverlayControlMenuLayout;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QColor qcolor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.opacity));
}

// The fixed ink of the overlay controls, and their secondary text.
const QColor kInk(40, 40, 40);
const QColor kSecondaryInk(110, 110, 115);
constexpr int kHeaderSymbolSize = 15;

// Secondary texts recolour only their WindowText, so the rest of the menu's palette still applies.
QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, kSecondaryInk);
    label->setPalette(colors);
    return label;
}

// A symbol in a box of the header icons' width.
QLabel* symbolLabel(const std::string& symbol, int size, QWidget* parent) {
    // The pixmap is rendered at the parent's device pixel ratio, so the symbol stays sharp on
    // scaled screens.
    auto* label = new QLabel(parent);
    label->setPixmap(overlaySymbolPixmap(symbol, size, parent->devicePixelRatioF()));
    label->setFixedWidth(static_cast<int>(Layout::kHeaderIconWidth));
    label->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the label to whatever lies beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A section: a header row (its symbol and title) above its content, given as a layout.
void addSection(QVBoxLayout* sections, const std::string& symbol, const std::string& title,
                QLayout* content, QWidget* parent) {
    // Each header pairs a fixed-width symbol box with a title that takes the remaining width, so
    // titles line up across sections. The new layouts are handed to `sections` and the labels are
    // parented to `parent`.
    auto* section = new QVBoxLayout;
    section->setSpacing(static_cast<int>(Layout::kSectionContentSpacing));
    auto* header = new QHBoxLayout;
    header->setSpacing(static_cast<int>(Layout::kSectionContentSpacing));
    header->addWidget(symbolLabel(symbol, kHeaderSymbolSize, parent));
    header->addWidget(new QLabel(q(title), parent), 1);
    section->addLayout(header);
    section->addLayout(content);
    sections->addLayout(section);
}

}  // namespace

QtOverlayMenu::QtOverlayMenu(std::shared_ptr<OverlayControls> controls, QWidget* bar)
    : QWidget(bar, Qt::Popup | Qt::FramelessWindowHint), controls_(std::move(controls)), bar_(bar) {
    setObjectName(QStringLiteral("overlayMenu"));
    // The fixed light look of the overlay controls, whatever the desktop's theme.
    QPalette look = palette();
    // Only the Active and Inactive groups are set; disabled colours stay the theme's.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        look.setColor(group, QPalette::Window, Qt::white);
        look.setColor(group, QPalette::WindowText, kInk);
        look.setColor(group, QPalette::Base, qcolor(Layout::kMinutesFieldFill));
        look.setColor(group, QPalette::Text, kInk);
        look.setColor(group, QPalette::Button, QColor(236, 236, 236));
        look.setColor(group, QPalette::ButtonText, kInk);
    }
    setPalette(look);

    const auto& texts = controls_->texts();
    // Inside the border line.
    const int padding = static_cast<int>(Layout::kPadding) + 1;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(static_cast<int>(Layout::kSpacing));

    openMainWindow_ = new QPushButton(q(texts.openMainWindow), this);
    openMainWindow_->setFlat(true);
    openMainWindow_->setCursor(Qt::PointingHandCursor);
    openMainWindow_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 6px 0; text-align: left; }"));
    // The window symbol before the text, the arrow at the row's trailing end.
    openMainWindow_->setIcon(
        QIcon(overlaySymbolPixmap("macwindow", kHeaderSymbolSize, devicePixelRatioF())));
    openMainWindow_->setIconSize(QSize(kHeaderSymbolSize, kHeaderSymbolSize));
    // A layout inside the button carries the arrow: the stretch pushes it to the trailing end
    // while the button's own icon and text stay at the left.
    auto* openRow = new QHBoxLayout(openMainWindow_);
    openRow->setContentsMargins(0, 0, 0, 0);
    openRow->addStretch();
    auto* arrow = new QLabel(openMainWindow_);
    arrow->setPixmap(overlaySymbolPixmap("arrow.up.right", 12, devicePixelRatioF()));
    // The arrow ignores the mouse, so clicks on it still reach the button.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    openRow->addWidget(arrow);
    connect(openMainWindow_, &QPushButton::clicked, this,
            [this] { controls_->openMainWindowTapped(); });
    column->addWidget(openMainWindow_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 30); border: none;"));
    // The divider gets 8 pixels above and below it.
    column->addSpacing(8);
    column->addWidget(divider);
    column->addSpacing(8);

    auto* sections = new QVBoxLayout;
    sections->setSpacing(static_cast<int>(Layout::kSectionSpacing) + 6);
    column->addLayout(sections);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(static_cast<int>(Layout::kModeRowSpacing));
    modes_ = new QButtonGroup(this);
    const std::string* modeTexts[] = {&texts.hover, &texts.click, &texts.none};
    // Each radio button's id is its index in kAllOverlayActivationModes; render and the idClicked
    // handler convert between mode and index through that same array.
    for (int index = 0; index < static_cast<int>(kAllOverlayActivationModes.size()); ++index) {
        auto* button = new QtRadioButton(q(*modeTexts[index]), this);
        modes_->addButton(button, index);
        modeRow->addWidget(button);
    }
    modeRow->addStretch();
    addSection(sections,
               AppStyles::firstAvailableSymbol(
                   {"rectangle.on.rectangle.dashed", "rectangle.on.rectangle", "square.on.square"},
                   "square", QtOverlaySymbolLookup()),
               texts.activationMode, modeRow, this);
    // idClicked reports user clicks; the controls decide, and the new state is shown through
    // render.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        controls_->selectActivationMode(kAllOverlayActivationModes.at(static_cast<size_t>(id)));
    });

    auto* positionGrid = new QGridLayout;
    positionGrid->setVerticalSpacing(static_cast<int>(Layout::kPositionRowSpacing));
    positionGrid->setHorizontalSpacing(static_cast<int>(Layout::kPositionRowSpacing));
    positions_ = new QButtonGroup(this);
    const std::string* positionTexts[] = {&texts.topLeft, &texts.topRight, &texts.bottomLeft,
                                          &texts.bottomRight};
    // Button ids are indexes into kAllOverlayButtonPositions.
    for (int index = 0; index < static_cast<int>(kAllOverlayButtonPositions.size()); ++index) {
        auto* button = new QtRadioButton(q(*positionTexts[index]), this);
        button->setLabelPixelSize(static_cast<int>(Layout::kPositionLabelFontSize));
        button->setLabelSpacing(Layout::kPositionLabelSpacing);
        button->setMinimumWidth(static_cast<int>(Layout::kPositionEntryMinWidth));
        button->setToolTip(button->text());
        positions_->addButton(button, index);
        // Two columns: index / 2 gives the row and index % 2 the column, so indexes 0 and 1 fill
        // the first row and 2 and 3 the second.
        positionGrid->addWidget(button, index / 2, index % 2, Qt::AlignLeft);
    }
    addSection(sections, "square.grid.2x2", texts.buttonPosition, positionGrid, this);
    connect(positions_, &QButtonGroup::idClicked, this, [this](int id) {
        controls_->selectButtonPosition(kAllOverlayButtonPositions.at(static_cast<size_t>(id)));
    });

    auto* opacityRow = new QHBoxLayout;
    opacityRow->setSpacing(static_cast<int>(Layout::kOpacityRowSpacing));
    opacity_ =
        new QtTickedSlider(controls_->opacitySlider().value(), OverlayControls::kMinOpacity,
                           OverlayControls::kMaxOpacity, OverlayControls::kOpacityTickMarks, this);
    opacityText_ = secondaryLabel(QString(), this);
    // A fixed, right-aligned label keeps the slider's width steady while the percentage text
    // changes length.
    opacityText_->setFixedWidth(static_cast<int>(Layout::kOpacityPercentWidth) + 6);
    opacityText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    opacityRow->addWidget(opacity_, 1);
    opacityRow->addWidget(opacityText_);
    addSection(sections, "circle.lefthalf.filled", texts.opacity, opacityRow, this);
    // Continuous: every position the slider passes is delivered.
    connect(opacity_, &QtTickedSlider::valueMoved, this,
            [this](double value) { controls_->opacitySliderMoved(value); });

    auto* unpinRows = new QVBoxLayout;
    minutesRow_ = new QWidget(this);
    auto* minutesLayout = new QHBoxLayout(minutesRow_);
    minutesLayout->setContentsMargins(0, 0, 0, 0);
    minutesLayout->setSpacing(static_cast<int>(Layout::kMinutesRowSpacing));
    // The minutes field is the one widget given focus on popUp, so typing goes there once the menu
    // opens.
    minutes_ = new QLineEdit(minutesRow_);
    // The field's text width plus its padding on both sides.
    minutes_->setFixedWidth(static_cast<int>(Layout::kMinutesFieldWidth) + 12);
    minutes_->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(255, 255, 255, 242); border: 1px solid "
                       "rgba(0, 0, 0, 31); border-radius: 6px; padding: 4px 6px; }"));
    // Where the language puts the field in its sentence.
    minutesLeading_ = secondaryLabel(q(texts.minutesLabel.leading), minutesRow_);
    minutesTrailing_ = secondaryLabel(q(texts.minutesLabel.trailing), minutesRow_);
    // A language that puts all its text on one side of the field leaves the other label hidden
    // instead of showing an empty gap.
    minutesLeading_->setVisible(!texts.minutesLabel.leading.empty());
    minutesTrailing_->setVisible(!texts.minutesLabel.trailing.empty());
    confirm_ = new QPushButton(q(texts.confirm), minutesRow_);
    minutesLayout->addWidget(minutesLeading_);
    minutesLayout->addWidget(minutes_);
    minutesLayout->addWidget(minutesTrailing_);
    minutesLayout->addWidget(confirm_);
    minutesLayout->addStretch();
    unpinRows->addWidget(minutesRow_);
    // textEdited fires only on user edits, not on render's setText, so showing the state does not
    // feed text back to the controls.
    connect(minutes_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controls_->setMinutesText(text.toStdString()); });
    connect(minutes_, &QLineEdit::returnPressed, this, [this] {
        // Return confirms only while the confirm button is enabled, so the keyboard obeys the same
        // gate as the button.
        if (confirm_->isEnabled()) {
            controls_->confirmTapped();
        }
    });
    connect(confirm_, &QPushButton::clicked, this, [this] { controls_->confirmTapped(); });

    countdownRow_ = new QWidget(this);
    auto* countdownLayout = new QHBoxLayout(countdownRow_);
    countdownLayout->setContentsMargins(0, 0, 0, 0);
    countdown_ = new QLabel(countdownRow_);
    stop_ = new QPushButton(q(texts.stop), countdownRow_);
    countdownLayout->addWidget(countdown_);
    countdownLayout->addWidget(stop_);
    countdownLayout->addStretch();
    unpinRows->addWidget(countdownRow_);
    addSection(sections, "timer", texts.autoUnpin, unpinRows, this);
    connect(stop_, &QPushButton::clicked, this, [this] { controls_->stopTapped(); });

    // The widgets start out matching the current state before the menu is first shown.
    render(controls_->state().get());
}

void QtOverlayMenu::render(const OverlayControlsState& state) {
    // If the mode is not in the array, the index equals the array's size, no button has that id,
    // and the checked button is left unchanged.
    const auto modeIndex = std::find(kAllOverlayActivationModes.begin(),
                                     kAllOverlayActivationModes.end(), state.activationMode) -
                           kAllOverlayActivationModes.begin();
    if (auto* button = modes_->button(static_cast<int>(modeIndex))) {
        // Checking one button of a QButtonGroup unchecks the others, since the group is exclusive
        // by default.
        button->setChecked(true);
    }
    const auto positionIndex = std::find(kAllOverlayButtonPositions.begin(),
                                         kAllOverlayButtonPositions.end(), state.buttonPosition) -
                               kAllOverlayButtonPositions.begin();
    if (auto* button = positions_->button(static_cast<int>(positionIndex))) {
        button->setChecked(true);
    }
    opacity_->setBoundValue(state.opacity);
    opacityText_->setText(q(state.opacityText));
    // The text is replaced only when it differs, because QLineEdit::setText moves the cursor to
    // the end and clears undo history, which would disturb typing.
    if (minutes_->text() != q(state.minutesText)) {
        minutes_->setText(q(state.minutesText));
    }
    confirm_->setEnabled(state.isConfirmEnabled);
    // Exactly one of the two rows shows: the minutes entry before a countdown starts, the
    // countdown and stop button while it runs.
    minutesRow_->setVisible(!state.isCountingDown);
    countdownRow_->setVisible(state.isCountingDown);
    countdown_->setText(q(controls_->texts().unpinIn) + QStringLiteral(" ") +
                        q(state.countdownText.value_or("")));
    // The size changes with the visible row and texts. Placement depends on it, since a menu above
    // the bar grows upward, so a shown menu is placed again.
    adjustSize();
    if (isVisible()) {
        placeBesideBar();
    }
}

void QtOverlayMenu::popUp() {
    // Placing before show makes the window appear at its final position.
    placeBesideBar();
    show();
    activateWindow();
    minutes_->setFocus(Qt::PopupFocusReason);
}

void QtOverlayMenu::placeBesideBar() {
    adjustSize();
    // The bar's rectangle in global coordinates, as the popup is a top-level window.
    const QRect barRect(bar_->mapToGlobal(QPoint(0, 0)), bar_->size());
    const auto corner = controls_->state().get().corner;
    // A bar in a top corner gets the menu below it, and a bar in a bottom corner gets it above, so
    // the menu opens away from the overlay's edge.
    const bool below =
        corner == OverlayButtonPosition::topLeading || corner == OverlayButtonPosition::topTrailing;
    const bool leading = corner == OverlayButtonPosition::topLeading ||
                         corner == OverlayButtonPosition::bottomLeading;
    const int gap = 6;
    // A leading bar shares its left edge with the menu; otherwise the right edges align. With the
    // bar's right at x 299 and a menu 200 wide, x = 299 + 1 - 200 = 100. Vertically the menu sits
    // 6 pixels below or above the bar.
    QPoint origin(leading ? barRect.left() : barRect.right() + 1 - width(),
                  below ? barRect.bottom() + 1 + gap : barRect.top() - gap - height());
    // Kept on the bar's screen.
    if (auto* screen = bar_->screen()) {
        const QRect area = screen->geometry();
        origin.setX(
            std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        origin.setY(
            std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(origin);
}

void QtOverlayMenu::closeQuietly() {
    // The flag is set before hiding because hide runs hideEvent at once, and the flag keeps that
    // from reporting a dismissal.
    closingQuietly_ = true;
    hide();
    deleteLater();
}

void QtOverlayMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Hiding goes through hideEvent, which deletes the menu later and reports the dismissal.
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QtOverlayMenu::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Every hide ends the menu; a later open builds a new one.
    deleteLater();
    if (!closingQuietly_) {
        // Escape or a click outside (Qt closes a popup on a press elsewhere).
        closingQuietly_ = true;
        auto controls = controls_;
        controls->menuDismissed();
    }
}

QRegion QtOverlayMenu::outline() const {
    QPainterPath path;
    // The same rounded shape serves as the window mask and matches the border painted in
    // paintEvent.
    path.addRoundedRect(QRectF(rect()), Layout::kCornerRadius, Layout::kCornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void QtOverlayMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A popover with rounded corners: without a compositing manager nothing is translucent, so
    // the window itself is cut to the rounded outline.
    setMask(outline());
}

void QtOverlayMenu::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opaque white stands in for the translucent fill; a thin dark line for the shadow.
    painter.setPen(QPen(QColor(0, 0, 0, 50), 1));
    painter.setBrush(Qt::white);
    const double radius = Layout::kCornerRadius - 0.5;
    // Insetting by half a pixel puts the one-pixel border on pixel centres inside the mask, and
    // the radius shrinks by the same half pixel to keep it concentric.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace tovalo::qt
