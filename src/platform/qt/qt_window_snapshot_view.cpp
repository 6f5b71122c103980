/*
 * Builds the Qt page for a WindowSnapshotView and redraws it from each state the view publishes.
 * The constructor builds every widget once, subscribes to the state and renders the current one.
 * Each render chooses between the permission guide and the content, sets all texts, restyles
 * buttons only when the accent changes, then rebuilds the display buttons and the card grid from
 * scratch. Clicks become calls on the view, and show and hide events drive appear and disappear.
 * Card pictures are cached by frame across renders, and a viewport resize lays the cards out again
 * only when the card width moves by half a unit or more.
 */
#include "platform/qt/qt_window_snapshot_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "platform/qt/qt_window_snapshot_card.h"
#include "platform/qt/qt_window_snapshot_icons.h"

namespace tovalo::qt {
namespace {

// Cards fill rows left to right, kColumns per row: with 4, card index 5 lands in row 1, column 1.
constexpr int kColumns = 4;
constexpr int kGridSpacing = 12;
constexpr int kGridPadding = 12;

QFont sized(QFont font, int points, QFont::Weight weight = QFont::Normal) {
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

QToolButton* symbolButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(false);
    button->setIconSize(QSize(15, 15));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(27);   // 15 points of symbol, 6 above and below
    button->setMinimumWidth(39);  // 12 on either side
    return button;
}

}  // namespace

// Widgets are built before subscribing because render touches all of them. The state as it is now
// is then drawn directly, so the page does not wait for the next change.
QtWindowSnapshotView::QtWindowSnapshotView(std::shared_ptr<WindowSnapshotView> view,
                                           QWidget* parent, const GuideMaker& makeGuide)
    : QWidget(parent), view_(std::move(view)) {
    build(makeGuide);
    // The callback holds only a guarded pointer: once this widget is destroyed, self is null and a
    // late published state draws nothing.
    QPointer<QtWindowSnapshotView> self(this);
    stateChanges_ = view_->state().subscribe([self](const WindowSnapshotViewState& state) {
        if (self) {
            self->render(state);
        }
    });
    render(view_->state().get());
}

// Dropping the subscription first stops render from running while members are torn down. The
// visibility check matches hideEvent's, so a page hidden before destruction does not call
// disappear a second time.
QtWindowSnapshotView::~QtWindowSnapshotView() {
    stateChanges_ = {};
    if (view_->isViewVisible()) {
        view_->disappear();
    }
}

// An empty makeView, or one that yields null, still gives the tab a page: a blank QWidget instead
// of the snapshot page.
std::function<QWidget*(QWidget*)> QtWindowSnapshotView::pageFactory(
    std::function<std::shared_ptr<WindowSnapshotView>()> makeView, GuideMaker makeGuide) {
    return [makeView = std::move(makeView),
            makeGuide = std::move(makeGuide)](QWidget* parent) -> QWidget* {
        auto view = makeView ? makeView() : nullptr;
        return view ? new QtWindowSnapshotView(std::move(view), parent, makeGuide)
                    : new QWidget(parent);
    };
}

// The stacked layout holds the content at index 0 and the guide at index 1; render switches
// between them.
void QtWindowSnapshotView::build(const GuideMaker& makeGuide) {
    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);

    // An empty guide maker, or one returning null, leaves a blank placeholder, so permissionGuide_
    // is never null when render selects it.
    permissionGuide_ = makeGuide ? makeGuide(this) : nullptr;
    if (!permissionGuide_) {
        permissionGuide_ = new QWidget(this);
    }
    permissionGuide_->setObjectName("permissionGuide");
    content_ = new QWidget(this);
    pages_->addWidget(content_);
    pages_->addWidget(permissionGuide_);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    displayScroll_ = new QScrollArea(content_);
    displayScroll_->setFrameShape(QFrame::NoFrame);
    displayScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    displayScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    displayScroll_->setWidgetResizable(true);
    displayRow_ = new QWidget(displayScroll_);
    displayLayout_ = new QHBoxLayout(displayRow_);
    displayLayout_->setContentsMargins(12, 4, 12, 4);
    displayLayout_->setSpacing(10);
    // This stretch stays last in the row; renderDisplays inserts each button at count() - 1,
    // before it, which keeps the buttons packed to the left.
    displayLayout_->addStretch();
    displayScroll_->setWidget(displayRow_);
    column->addWidget(displayScroll_);

    header_ = new QWidget(content_);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(12, 6, 12, 6);
    headerRow->setSpacing(8);
    status_ = new QLabel(header_);
    status_->setFont(sized(font(), 12));
    status_->setForegroundRole(QPalette::PlaceholderText);
    headerRow->addWidget(status_, 1);
    auto* picker = symbolButton(header_);
    auto* refresh = symbolButton(header_);
    picker_ = picker;
    refresh_ = refresh;
    headerRow->addWidget(picker_);
    headerRow->addWidget(refresh_);
    column->addWidget(header_);

    gridScroll_ = new QScrollArea(content_);
    gridScroll_->setFrameShape(QFrame::NoFrame);
    gridScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridScroll_->setWidgetResizable(true);
    // Resize events of the grid's viewport reach eventFilter, which lays the cards out again at
    // the new width.
    gridScroll_->viewport()->installEventFilter(this);
    grid_ = new QWidget(gridScroll_);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(kGridPadding, kGridPadding, kGridPadding, kGridPadding);
    gridLayout_->setSpacing(kGridSpacing);
    // Without this alignment, a grid with fewer cards than fill the viewport would spread them
    // over it; here they stay at the top left.
    gridLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    gridScroll_->setWidget(grid_);
    column->addWidget(gridScroll_, 1);

    emptyState_ = new QWidget(content_);
    emptyState_->setMinimumHeight(240);
    auto* emptyColumn = new QVBoxLayout(emptyState_);
    emptyColumn->setSpacing(14);
    emptyColumn->addStretch();
    auto* emptySymbol = new QLabel(emptyState_);
    emptySymbol->setPixmap(
        emptyGridSymbol(palette().color(QPalette::PlaceholderText), 40).pixmap(40, 40));
    emptySymbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptySymbol);
    emptyText_ = new QLabel(emptyState_);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText_);
    auto* emptyRefresh = new QPushButton(emptyState_);
    emptyRefresh_ = emptyRefresh;
    emptyColumn->addWidget(emptyRefresh, 0, Qt::AlignCenter);
    emptyColumn->addStretch();
    column->addWidget(emptyState_, 1);

    noDisplay_ = new QWidget(content_);
    auto* noDisplayColumn = new QVBoxLayout(noDisplay_);
    noDisplayColumn->addStretch();
    auto* noDisplaySymbol = new QLabel(noDisplay_);
    noDisplaySymbol->setPixmap(
        displaySymbol(palette().color(QPalette::PlaceholderText), 40).pixmap(40, 40));
    noDisplaySymbol->setAlignment(Qt::AlignCenter);
    noDisplayColumn->addWidget(noDisplaySymbol);
    noDisplayText_ = new QLabel(noDisplay_);
    noDisplayText_->setFont(sized(font(), 14));
    noDisplayText_->setAlignment(Qt::AlignCenter);
    noDisplayColumn->addWidget(noDisplayText_);
    noDisplayColumn->addStretch();
    column->addWidget(noDisplay_, 1);

    actions_ = new QWidget(content_);
    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(12, 6, 12, 12);
    actionRow->setSpacing(12);
    actionRow->addStretch();
    auto* unpinAll = new QPushButton(actions_);
    unpinAll->setFlat(true);
    unpinAll->setCursor(Qt::PointingHandCursor);
    unpinAll->setFont(sized(font(), 12, QFont::Medium));
    unpinAll->setForegroundRole(QPalette::Highlight);
    unpinAll_ = unpinAll;
    actionRow->addWidget(unpinAll);
    auto* apply = new QPushButton(actions_);
    apply->setCursor(Qt::PointingHandCursor);
    apply->setDefault(true);
    apply_ = apply;
    actionRow->addWidget(apply);
    column->addWidget(actions_);

    // Each lambda captures this, and this is the connection context, so the connections end with
    // the page and never call into a destroyed widget.
    connect(picker_, &QAbstractButton::clicked, this, [this] { view_->pickerTapped(); });
    connect(refresh_, &QAbstractButton::clicked, this, [this] { view_->refreshTapped(); });
    connect(emptyRefresh_, &QAbstractButton::clicked, this,
            [this] { view_->emptyStateRefreshTapped(); });
    connect(unpinAll_, &QAbstractButton::clicked, this, [this] { view_->unpinAll(); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { view_->applyPinning(); });
}

void QtWindowSnapshotView::render(const WindowSnapshotViewState& state) {
    // While permissions are missing, the guide replaces the whole content page, display row and
    // grid included.
    pages_->setCurrentWidget(state.needsPermissions ? permissionGuide_ : content_);

    const QColor accent = palette().color(QPalette::Highlight);
    // Icons are redrawn on every render in the current accent, so a palette change reaches them
    // with the next state.
    picker_->setIcon(pickerSymbol(accent, 15));
    picker_->setToolTip(QString::fromStdString(state.pickerToolTip));
    refresh_->setIcon(refreshSymbol(accent, 15));
    refresh_->setToolTip(QString::fromStdString(state.refreshToolTip));
    status_->setText(QString::fromStdString(state.statusText));
    emptyText_->setText(QString::fromStdString(state.emptyText));
    emptyRefresh_->setText(QString::fromStdString(state.emptyRefreshTitle));
    noDisplayText_->setText(QString::fromStdString(state.noDisplayText));
    unpinAll_->setText(QString::fromStdString(state.unpinAllTitle));
    apply_->setText(QString::fromStdString(state.applyPinningTitle));

    // applyLook returns at once unless the accent changed since it last styled the buttons.
    applyLook();
    renderDisplays(state);

    // Header and actions appear only with a selected display; the no-display message appears
    // exactly when they don't.
    header_->setVisible(state.hasSelectedDisplay);
    actions_->setVisible(state.hasSelectedDisplay);
    unpinAll_->setVisible(state.showsUnpinAll);
    noDisplay_->setVisible(!state.hasSelectedDisplay);
    emptyState_->setVisible(state.showsEmptyState);
    // The grid and the empty state never show together: with a selected display and
    // showsEmptyState set, only the empty state is visible.
    gridScroll_->setVisible(state.hasSelectedDisplay && !state.showsEmptyState);
    renderCards(state);
}

void QtWindowSnapshotView::renderDisplays(const WindowSnapshotViewState& state) {
    // Buttons go later: the one clicked may be running this.
    for (auto& button : displayButtons_) {
        if (button) {
            button->hide();
            button->deleteLater();
        }
    }
    // Clearing drops only the guarded pointers; the buttons marked above are deleted later by the
    // event loop.
    displayButtons_.clear();
    // With the selector hidden, the row stays empty.
    displayScroll_->setVisible(state.showsDisplaySelector);
    if (!state.showsDisplaySelector) {
        return;
    }
    const QColor accent = palette().color(QPalette::Highlight);
    for (const auto& display : state.displays) {
        auto* button = new QPushButton(displayRow_);
        button->setText(QString::fromStdString(display.label));
        button->setIcon(displaySymbol(
            display.isSelected ? palette().color(QPalette::HighlightedText) : accent, 15));
        button->setFont(sized(font(), 13, QFont::Medium));
        button->setCheckable(true);
        button->setChecked(display.isSelected);
        button->setCursor(Qt::PointingHandCursor);
        // The pill look: the chosen display filled with the accent.
        button->setStyleSheet(
            display.isSelected
                ? QString("QPushButton { color: white; background: %1; border: 1px solid %1;"
                          " border-radius: 14px; padding: 4px 12px; }")
                      .arg(accent.name())
                : QString("QPushButton { color: %1; background: transparent; border: 1px solid"
                          " %1; border-radius: 14px; padding: 4px 12px; }"
                          "QPushButton:hover { background: %2; }")
                      .arg(accent.name(), palette().color(QPalette::AlternateBase).name()));
        // The ID is copied so the click lambda holds a value rather than a reference into a state
        // that does not outlive this render.
        const DisplayID displayID = display.displayID;
        connect(button, &QAbstractButton::clicked, this,
                [this, displayID] { view_->displayTapped(displayID); });
        displayLayout_->insertWidget(displayLayout_->count() - 1, button);
        displayButtons_.emplace_back(button);
    }
}

// Compares the accent's name with lookAccent_ and rebuilds the four style sheets only when it
// differs, since every render calls this.
void QtWindowSnapshotView::applyLook() {
    const QColor accent = palette().color(QPalette::Highlight);
    const QString accentName = accent.name();
    if (accentName == lookAccent_) {
        return;
    }
    lookAccent_ = accentName;
    QColor stroke = accent;
    stroke.setAlpha(204);  // 0.8
    // HexArgb keeps the stroke's alpha in the style sheet. The hover colour is the alternate base
    // 6% darker (darker(106)).
    const QString symbolLook =
        QString(
            "QToolButton { background: %1; border: 1px solid %2; border-radius: 8px;"
            " padding: 6px 12px; }"
            "QToolButton:hover { background: %3; }")
            .arg(palette().color(QPalette::AlternateBase).name(QColor::HexArgb),
                 stroke.name(QColor::HexArgb),
                 palette().color(QPalette::AlternateBase).darker(106).name(QColor::HexArgb));
    picker_->setStyleSheet(symbolLook);
    refresh_->setStyleSheet(symbolLook);
    apply_->setStyleSheet(QString("QPushButton { color: white; background: %1; border: none;"
                                  " border-radius: 8px; padding: 6px 12px; }"
                                  "QPushButton:hover { background: %2; }")
                              .arg(accentName, accent.lighter(108).name()));
    unpinAll_->setStyleSheet(
        QString("QPushButton { color: %1; border: none; background: "
                "transparent; padding: 6px 4px; font-size: 12pt; font-weight: 500; }"
                "QPushButton:hover { color: %2; }")
            .arg(accentName, accent.lighter(120).name()));
}

// The viewport's width in pixels, which WindowSnapshotView::cardWidth turns into the width of one
// card.
double QtWindowSnapshotView::availableCardWidth() const {
    return gridScroll_->viewport()->width();
}

// Destroys all cards and builds new ones from the state. The card width used is stored so
// eventFilter can tell whether a resize changes it.
void QtWindowSnapshotView::renderCards(const WindowSnapshotViewState& state) {
    for (auto& card : cards_) {
        if (card) {
            card->hide();
            card->deleteLater();
        }
    }
    cards_.clear();
    const double cardWidth = WindowSnapshotView::cardWidth(availableCardWidth());
    renderedCardWidth_ = cardWidth;
    // Each picture is copied out of its frame once, however often the cards are laid out again.
    std::map<const VideoFrame*, Picture> pictures;
    int index = 0;
    for (const auto& cardState : state.cards) {
        const std::uint64_t id = cardState.snapshot.id;
        const VideoFrameRef& frame = cardState.snapshot.image;
        // Looks in the previous render's cache. The new map gets only frames shown now, so
        // replacing pictures_ at the end releases pictures of frames no longer listed. A frame
        // listed twice keeps its first entry.
        auto known = pictures_.find(frame.get());
        const Picture picture = known != pictures_.end()
                                    ? known->second
                                    : Picture{frame, QtWindowSnapshotCard::pictureOf(frame)};
        pictures.emplace(frame.get(), picture);
        auto* card = new QtWindowSnapshotCard(
            cardState, picture.image, cardWidth, [this, id] { view_->toggleSnapshot(id); }, grid_);
        // Row and column come from the running index: index 6 goes to row 1, column 2.
        gridLayout_->addWidget(card, index / kColumns, index % kColumns);
        cards_.emplace_back(card);
        ++index;
    }
    pictures_ = std::move(pictures);
}

// Card pointers already destroyed by deleteLater read as null and are left out, so only live cards
// are returned.
std::vector<QtWindowSnapshotCard*> QtWindowSnapshotView::cards() const {
    std::vector<QtWindowSnapshotCard*> shown;
    for (const auto& card : cards_) {
        if (card) {
            shown.push_back(card);
        }
    }
    return shown;
}

// Like cards(): destroyed buttons are skipped.
std::vector<QAbstractButton*> QtWindowSnapshotView::displayButtons() const {
    std::vector<QAbstractButton*> shown;
    for (const auto& button : displayButtons_) {
        if (button) {
            shown.push_back(button);
        }
    }
    return shown;
}

void QtWindowSnapshotView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // appear is called on every show, after the base class has handled the event.
    view_->appear();
}

void QtWindowSnapshotView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The check keeps disappear from being called on a view that is not visible, such as a page
    // hidden before it was ever shown.
    if (view_->isViewVisible()) {
        view_->disappear();
    }
}

// Only a viewport resize that changes the card width by 0.5 or more rebuilds the cards. A width of
// 180.2 against 180.0 rendered keeps the current cards.
bool QtWindowSnapshotView::eventFilter(QObject* watched, QEvent* event) {
    // The cards follow the grid's width.
    if (watched == gridScroll_->viewport() && event->type() == QEvent::Resize &&
        std::abs(WindowSnapshotView::cardWidth(availableCardWidth()) - renderedCardWidth_) >= 0.5) {
        // Renders from the view's current state, since the filter has no state of its own.
        renderCards(view_->state().get());
    }
    // The event always continues to the base filter, so the scroll area still handles the resize
    // itself.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tovalo::qt
