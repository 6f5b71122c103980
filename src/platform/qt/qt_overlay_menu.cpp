#include "platform/qt/qt_overlay_menu.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "pinning/overlay_control_bar_layout.h"
#include "pinning/overlay_controls.h"

namespace tovalo::qt {
namespace {

using Layout = OverlayControlMenuLayout;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* sectionTitle(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(q(text), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

int sliderPosition(double opacity) {
    return static_cast<int>(std::lround((opacity - OverlayControls::kMinOpacity) * 100));
}

}  // namespace

QtOverlayMenu::QtOverlayMenu(std::shared_ptr<OverlayControls> controls, QWidget* bar)
    : QWidget(bar, Qt::Popup | Qt::FramelessWindowHint), controls_(std::move(controls)), bar_(bar) {
    setObjectName(QStringLiteral("overlayMenu"));
    // The fixed light look of the overlay controls, whatever the desktop's theme.
    QPalette look = palette();
    look.setColor(QPalette::Window, Qt::white);
    look.setColor(QPalette::WindowText, Qt::black);
    look.setColor(QPalette::Base, QColor(243, 243, 243));
    look.setColor(QPalette::Text, Qt::black);
    look.setColor(QPalette::Button, QColor(236, 236, 236));
    look.setColor(QPalette::ButtonText, Qt::black);
    setPalette(look);

    const auto& texts = controls_->texts();
    const int padding = static_cast<int>(Layout::kPadding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(static_cast<int>(Layout::kSectionContentSpacing));

    openMainWindow_ = new QPushButton(q(texts.openMainWindow), this);
    openMainWindow_->setFlat(true);
    connect(openMainWindow_, &QPushButton::clicked, this,
            [this] { controls_->openMainWindowTapped(); });
    column->addWidget(openMainWindow_, 0, Qt::AlignLeft);

    column->addWidget(sectionTitle(texts.activationMode, this));
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(static_cast<int>(Layout::kModeRowSpacing));
    modes_ = new QButtonGroup(this);
    const std::string* modeTexts[] = {&texts.hover, &texts.click, &texts.none};
    for (int index = 0; index < static_cast<int>(kAllOverlayActivationModes.size()); ++index) {
        auto* button = new QRadioButton(q(*modeTexts[index]), this);
        modes_->addButton(button, index);
        modeRow->addWidget(button);
    }
    modeRow->addStretch();
    column->addLayout(modeRow);
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        controls_->selectActivationMode(kAllOverlayActivationModes.at(static_cast<size_t>(id)));
    });

    column->addWidget(sectionTitle(texts.buttonPosition, this));
    auto* positionGrid = new QGridLayout;
    positionGrid->setHorizontalSpacing(static_cast<int>(Layout::kPositionRowSpacing));
    positions_ = new QButtonGroup(this);
    const std::string* positionTexts[] = {&texts.topLeft, &texts.topRight, &texts.bottomLeft,
                                          &texts.bottomRight};
    for (int index = 0; index < static_cast<int>(kAllOverlayButtonPositions.size()); ++index) {
        auto* button = new QRadioButton(q(*positionTexts[index]), this);
        button->setMinimumWidth(static_cast<int>(Layout::kPositionEntryMinWidth));
        positions_->addButton(button, index);
        positionGrid->addWidget(button, index / 2, index % 2);
    }
    column->addLayout(positionGrid);
    connect(positions_, &QButtonGroup::idClicked, this, [this](int id) {
        controls_->selectButtonPosition(kAllOverlayButtonPositions.at(static_cast<size_t>(id)));
    });

    column->addWidget(sectionTitle(texts.opacity, this));
    auto* opacityRow = new QHBoxLayout;
    opacityRow->setSpacing(static_cast<int>(Layout::kOpacityRowSpacing));
    opacity_ = new QSlider(Qt::Horizontal, this);
    opacity_->setRange(0, kSliderSteps);
    opacity_->setTickInterval(kSliderTickInterval);
    opacity_->setTickPosition(QSlider::TicksBelow);
    opacityText_ = new QLabel(this);
    opacityText_->setMinimumWidth(static_cast<int>(Layout::kOpacityPercentWidth));
    opacityRow->addWidget(opacity_, 1);
    opacityRow->addWidget(opacityText_);
    column->addLayout(opacityRow);
    // Continuous: every position the slider passes is delivered.
    connect(opacity_, &QSlider::valueChanged, this, [this](int value) {
        controls_->opacitySliderMoved(OverlayControls::kMinOpacity + value / 100.0);
    });

    column->addWidget(sectionTitle(texts.autoUnpin, this));
    minutesRow_ = new QWidget(this);
    auto* minutesLayout = new QHBoxLayout(minutesRow_);
    minutesLayout->setContentsMargins(0, 0, 0, 0);
    minutes_ = new QLineEdit(minutesRow_);
    minutes_->setFixedWidth(static_cast<int>(Layout::kMinutesFieldWidth) + 8);
    confirm_ = new QPushButton(q(texts.confirm), minutesRow_);
    minutesLayout->addWidget(new QLabel(q(texts.minutesToUnpin), minutesRow_));
    minutesLayout->addWidget(minutes_);
    minutesLayout->addWidget(confirm_);
    minutesLayout->addStretch();
    column->addWidget(minutesRow_);
    connect(minutes_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controls_->setMinutesText(text.toStdString()); });
    connect(minutes_, &QLineEdit::returnPressed, this, [this] {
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
    column->addWidget(countdownRow_);
    connect(stop_, &QPushButton::clicked, this, [this] { controls_->stopTapped(); });

    render(controls_->state().get());
}

void QtOverlayMenu::render(const OverlayControlsState& state) {
    const auto modeIndex = std::find(kAllOverlayActivationModes.begin(),
                                     kAllOverlayActivationModes.end(), state.activationMode) -
                           kAllOverlayActivationModes.begin();
    if (auto* button = modes_->button(static_cast<int>(modeIndex))) {
        button->setChecked(true);
    }
    const auto positionIndex = std::find(kAllOverlayButtonPositions.begin(),
                                         kAllOverlayButtonPositions.end(), state.buttonPosition) -
                               kAllOverlayButtonPositions.begin();
    if (auto* button = positions_->button(static_cast<int>(positionIndex))) {
        button->setChecked(true);
    }
    {
        const QSignalBlocker blocker(opacity_);
        opacity_->setValue(sliderPosition(state.opacity));
    }
    opacityText_->setText(q(state.opacityText));
    if (minutes_->text() != q(state.minutesText)) {
        minutes_->setText(q(state.minutesText));
    }
    confirm_->setEnabled(state.isConfirmEnabled);
    minutesRow_->setVisible(!state.isCountingDown);
    countdownRow_->setVisible(state.isCountingDown);
    countdown_->setText(q(controls_->texts().unpinIn) + QStringLiteral(" ") +
                        q(state.countdownText.value_or("")));
    adjustSize();
}

void QtOverlayMenu::popUp() {
    adjustSize();
    const QRect barRect(bar_->mapToGlobal(QPoint(0, 0)), bar_->size());
    const auto corner = controls_->state().get().corner;
    const bool below =
        corner == OverlayButtonPosition::topLeading || corner == OverlayButtonPosition::topTrailing;
    const bool leading = corner == OverlayButtonPosition::topLeading ||
                         corner == OverlayButtonPosition::bottomLeading;
    const int gap = 6;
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
    show();
    activateWindow();
    minutes_->setFocus(Qt::PopupFocusReason);
}

void QtOverlayMenu::closeQuietly() {
    closingQuietly_ = true;
    hide();
    deleteLater();
}

void QtOverlayMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QtOverlayMenu::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    deleteLater();
    if (!closingQuietly_) {
        // Escape or a click outside (Qt closes a popup on a press elsewhere).
        closingQuietly_ = true;
        auto controls = controls_;
        controls->menuDismissed();
    }
}

void QtOverlayMenu::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tovalo::qt
