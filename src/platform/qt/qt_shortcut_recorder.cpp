/*
 * Turns the button into a key recorder driven by the shortcuts tab. A click focuses it and asks
 * the tab to record for this row's name. `recording_` changes only through `showState`, so the
 * tab's reply decides when keys are captured. While recording, key presses are swallowed and
 * turned into an X keycode plus modifier flags for the tab, and losing focus cancels. Otherwise it
 * acts as a plain QPushButton.
 */
#include "platform/qt/qt_shortcut_recorder.h"

#include <QKeyEvent>
#include <utility>

#include "app/shortcuts_settings_tab.h"

namespace tovalo::qt {

QtShortcutRecorder::QtShortcutRecorder(std::shared_ptr<ShortcutsSettingsTab> tab, std::string name,
                                       QWidget* parent)
    : QPushButton(parent), tab_(std::move(tab)), name_(std::move(name)) {
    // Strong focus lets both Tab and a click focus the button; recorded keys reach it only while
    // it has focus.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(150);
    connect(this, &QPushButton::clicked, this, [this] {
        // Focus comes first, because key presses arrive only while focused and a later focus-out
        // is what cancels.
        setFocus(Qt::MouseFocusReason);
        tab_->startRecording(name_);
    });
}

void QtShortcutRecorder::showState(const QString& text, bool recording) {
    recording_ = recording;
    setText(text);
    setDown(recording);
}

void QtShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (!recording_) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Accepted so the key is not passed on to the parent while it is being recorded.
    event->accept();
    // A modifier alone gives no combination, so holding Ctrl waits for the key that completes it.
    if (auto combination = keyCombinationOf(*event)) {
        tab_->keyPressed(*combination);
    }
}

void QtShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    // Only a recording row cancels; ordinary focus changes leave the tab alone.
    if (recording_) {
        tab_->cancelRecording();
    }
}

std::optional<KeyCombination> keyCombinationOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return std::nullopt;
        default:
            break;
    }
    // On X11 the native scan code is the X keycode the global shortcuts grab.
    const quint32 keyCode = event.nativeScanCode();
    // Without a native code there is nothing the global grab could match, so the press is ignored.
    if (keyCode == 0) {
        return std::nullopt;
    }
    // Ctrl+Shift+A, for example, yields A's X keycode with the shift and control flags set.
    KeyCombination combination{keyCode, 0};
    const auto modifiers = event.modifiers();
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        combination.modifiers |= static_cast<ModifierFlags>(ModifierFlag::shift);
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        combination.modifiers |= static_cast<ModifierFlags>(ModifierFlag::control);
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        combination.modifiers |= static_cast<ModifierFlags>(ModifierFlag::alt);
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        combination.modifiers |= static_cast<ModifierFlags>(ModifierFlag::super);
    }
    return combination;
}

}  // namespace tovalo::qt
