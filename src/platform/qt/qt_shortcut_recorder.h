#pragma once

// One row's shortcut recorder: a button showing the recorded combination (or the prompt while
// it records). A click starts recording in the shortcuts tab; while it records, every key pressed
// with its modifiers goes to the tab as an X keycode, which decides what it means (Escape
// cancels, Backspace clears, anything else is recorded or refused). Losing the focus cancels.

#include <QPushButton>
#include <memory>
#include <optional>
#include <string>

#include "platform/key_combination.h"

class QKeyEvent;

namespace tovalo {
class ShortcutsSettingsTab;
}

namespace tovalo::qt {

class QtShortcutRecorder final : public QPushButton {
    Q_OBJECT

  public:
    QtShortcutRecorder(std::shared_ptr<ShortcutsSettingsTab> tab, std::string name,
                       QWidget* parent = nullptr);

    const std::string& name() const { return name_; }
    // Shows the row's state: its text and whether it records.
    void showState(const QString& text, bool recording);
    bool isRecording() const { return recording_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    std::shared_ptr<ShortcutsSettingsTab> tab_;
    std::string name_;
    bool recording_ = false;
};

// The combination a key press stands for; none for a modifier key alone.
std::optional<KeyCombination> keyCombinationOf(const QKeyEvent& event);

}  // namespace tovalo::qt
