#pragma once

// The settings screen's shortcuts tab: one row per global shortcut (show the main window, pick
// a window to pin, unpin or restore all) with the recorded combination as Linux desktops write
// it, recording and clearing. A combination another program holds, or one of the other rows
// already uses, is refused with a visible message and the row keeps what it had. The second
// and third rows need both permissions (they start the picker and unpin windows): without them
// they are disabled and drawn faded. The front draws `state()` and, while a row records, sends
// the keys pressed. Made by the main window with the settings tab's permission manager; main
// thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shortcut_controller.h"
#include "base/published.h"
#include "base/subscription.h"
#include "platform/key_combination.h"
#include "platform/keyboard_layout.h"
#include "platform/translator.h"
#include "screens/permission_manager.h"

namespace tovalo {

struct ShortcutRowState {
    // ShortcutName::...
    std::string name;
    // A symbol name of the front's icon set.
    std::string icon;
    std::string label;
    // Empty for the first row.
    std::string caption;
    // "Ctrl+Shift+F5"; empty when none is recorded.
    std::string shortcutText;
    bool isEnabled = true;
    // 1, or 0.5 while the permissions it needs are missing.
    double opacity = 1.0;
    bool isRecording = false;
    // Why the last recording was refused; empty otherwise.
    std::string message;

    friend bool operator==(const ShortcutRowState&, const ShortcutRowState&) = default;
};

struct ShortcutsTabState {
    std::vector<ShortcutRowState> rows;
    // Shown in the recorder while a row records, and in an empty one.
    std::string recordingPrompt;
    std::string emptyText;
    std::string clearTitle;

    friend bool operator==(const ShortcutsTabState&, const ShortcutsTabState&) = default;
};

struct ShortcutsTabLayout {
    static constexpr double kIconFrame = 28;
    static constexpr double kLabelWidth = 200;
    static constexpr double kDisabledOpacity = 0.5;
    // Captions are drawn at this share of their opacity while a permission is missing.
    static constexpr double kDisabledCaptionOpacity = 0.6;
};

class ShortcutsSettingsTab : public std::enable_shared_from_this<ShortcutsSettingsTab> {
  public:
    struct Dependencies {
        // Required.
        std::shared_ptr<ShortcutController> shortcuts;
        std::shared_ptr<PermissionManager> permissionManager;
        std::shared_ptr<const Translator> translator;
        // Optional: without it only named keys show by name.
        std::shared_ptr<const KeyboardLayout> keyboardLayout;
    };

    static std::shared_ptr<ShortcutsSettingsTab> create(Dependencies dependencies);
    ShortcutsSettingsTab(const ShortcutsSettingsTab&) = delete;
    ShortcutsSettingsTab& operator=(const ShortcutsSettingsTab&) = delete;

    Published<ShortcutsTabState>& state() { return state_; }

    // The row's recorder was clicked; a disabled row does nothing. Another row stops recording.
    void startRecording(const std::string& name);
    void cancelRecording();
    // A key pressed while recording: Escape alone cancels, Backspace or Delete alone clears,
    // anything else is recorded unless it is refused.
    void keyPressed(const KeyCombination& combination);
    // The row's clear button.
    void clearShortcut(const std::string& name);
    // Reads the recorded shortcuts and the texts again (after a change elsewhere, a language
    // change).
    void refresh();

  private:
    explicit ShortcutsSettingsTab(Dependencies dependencies);
    void record(const std::string& name, const KeyCombination& combination);
    void publish();
    std::string titleOf(const std::string& name) const;

    const Dependencies deps_;
    std::optional<std::string> recording_;
    // Row name → its refusal message.
    std::vector<std::pair<std::string, std::string>> messages_;
    Published<ShortcutsTabState> state_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace tovalo
