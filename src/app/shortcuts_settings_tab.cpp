/*
 * Drives the shortcuts settings tab as a view model. Each change rebuilds a full ShortcutsTabState
 * from the translator, the permission manager and the controller's stored shortcuts, and publishes
 * it only when it differs. recording_ names the row that is listening, and messages_ holds refusal
 * texts per row. keyPressed ends a recording and then cancels, clears, or hands the combination to
 * record. record checks for conflicts with the other rows before writing through the controller.
 * Subscriptions to both permission flags republish whenever either changes.
 */
#include "app/shortcuts_settings_tab.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/global_shortcuts.h"
#include "app/shortcut_display_text.h"

namespace tovalo {

namespace {

// Raw X11 keycodes. They match the Escape, BackSpace and Delete entries of the display text table.
constexpr KeyCode kEscapeKey = 9;
constexpr KeyCode kBackspaceKey = 22;
constexpr KeyCode kDeleteKey = 119;

// The row order on screen. record also uses this list to find conflicts between rows.
const std::array<const char*, 3> kRowNames{ShortcutName::showMainWindow,
                                           ShortcutName::startWindowSelection,
                                           ShortcutName::toggleWindowUnderMouse};

}  // namespace

std::shared_ptr<ShortcutsSettingsTab> ShortcutsSettingsTab::create(Dependencies dependencies) {
    std::shared_ptr<ShortcutsSettingsTab> tab(new ShortcutsSettingsTab(std::move(dependencies)));
    std::weak_ptr<ShortcutsSettingsTab> weak = tab;
    auto& manager = *tab->deps_.permissionManager;
    // Each flag gets a weak-capturing subscription, so the flags do not keep the tab alive. A
    // republish re-evaluates which rows are enabled and may end a recording.
    for (Published<bool>* flag :
         {&manager.screenRecordingPermission(), &manager.accessibilityPermission()}) {
        tab->subscriptions_.push_back(flag->subscribe([weak](const bool&) {
            if (auto strong = weak.lock()) {
                strong->publish();
            }
        }));
    }
    return tab;
}

ShortcutsSettingsTab::ShortcutsSettingsTab(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
    // Publishes once at construction, so state() already holds the rows before anyone subscribes.
    publish();
}

std::string ShortcutsSettingsTab::titleOf(const std::string& name) const {
    const Translator& tr = *deps_.translator;
    if (name == ShortcutName::showMainWindow) {
        return tr.translate("ShortcutsSettingsTab", "Show Main Window");
    }
    if (name == ShortcutName::startWindowSelection) {
        return tr.translate("ShortcutsSettingsTab", "Select Window to Pin");
    }
    return tr.translate("ShortcutsSettingsTab", "Unpin/Restore All Windows");
}

void ShortcutsSettingsTab::publish() {
    const Translator& tr = *deps_.translator;
    const bool permitted = deps_.permissionManager->hasBothPermissions();
    // If the permissions go while a permission-bound row records, the recording is dropped rather
    // than left on a disabled row.
    if (recording_ && *recording_ != ShortcutName::showMainWindow && !permitted) {
        recording_.reset();  // the row was disabled under it
    }
    ShortcutsTabState state;
    state.recordingPrompt = tr.translate("ShortcutsSettingsTab", "Type a shortcut");
    state.emptyText = tr.translate("ShortcutsSettingsTab", "Record Shortcut");
    state.clearTitle = tr.translate("ShortcutsSettingsTab", "Clear");
    for (const char* name : kRowNames) {
        ShortcutRowState row;
        row.name = name;
        if (row.name == ShortcutName::showMainWindow) {
            row.icon = "macwindow";
            row.label = tr.translate("ShortcutsSettingsTab", "Show Main Window:");
        } else if (row.name == ShortcutName::startWindowSelection) {
            row.icon = "cursorarrow.and.square.on.square.dashed";
            row.label = tr.translate("ShortcutsSettingsTab", "Select Window to Pin:");
            row.caption = tr.translate("ShortcutsSettingsTab",
                                       "Open the window picker to pin or unpin a window.");
        } else {
            row.icon = "pin";
            row.label = tr.translate("ShortcutsSettingsTab", "Unpin/Restore All Windows:");
            row.caption =
                tr.translate("ShortcutsSettingsTab", "Unpins all windows; press again to restore.");
        }
        // With no layout, only keys in the fixed name table show by name; others show as "#" and
        // the keycode.
        if (auto combination = deps_.shortcuts->shortcut(name)) {
            row.shortcutText = shortcutDisplayText(*combination, deps_.keyboardLayout.get());
        }
        // The first row is always enabled. The others need both permissions.
        row.isEnabled = row.name == ShortcutName::showMainWindow || permitted;
        row.opacity = row.isEnabled ? 1.0 : ShortcutsTabLayout::kDisabledOpacity;
        // Compares an optional with a string. An empty recording_ matches no row.
        row.isRecording = recording_ == row.name;
        // Later entries overwrite earlier ones, so the last message for the name wins. record and
        // clearShortcut erase a row's old entries first.
        for (const auto& [messageName, message] : messages_) {
            if (messageName == row.name) {
                row.message = message;
            }
        }
        state.rows.push_back(std::move(row));
    }
    // Uses the defaulted ==. An identical state is not set again, so subscribers hear nothing for
    // a no-op.
    if (!(state == state_.get())) {
        state_.set(std::move(state));
    }
}

void ShortcutsSettingsTab::startRecording(const std::string& name) {
    // Looks the name up in the published rows. An unknown name or a disabled row is ignored, and a
    // valid one replaces whatever row was recording.
    const auto rows = state_.get().rows;
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const ShortcutRowState& r) { return r.name == name; });
    if (row == rows.end() || !row->isEnabled) {
        return;
    }
    recording_ = name;
    publish();
}

void ShortcutsSettingsTab::cancelRecording() {
    recording_.reset();
    publish();
}

void ShortcutsSettingsTab::keyPressed(const KeyCombination& combination) {
    if (!recording_) {
        return;
    }
    const std::string name = *recording_;
    // Escape means cancel only with no modifiers. Ctrl+Escape, for example, is recorded like any
    // other combination.
    if (combination.modifiers == 0 && combination.keyCode == kEscapeKey) {
        cancelRecording();
        return;
    }
    if (combination.modifiers == 0 &&
        (combination.keyCode == kBackspaceKey || combination.keyCode == kDeleteKey)) {
        recording_.reset();
        clearShortcut(name);
        return;
    }
    // The recording ends before record runs, so the published state shows the row idle whatever
    // record decides.
    recording_.reset();
    record(name, combination);
}

void ShortcutsSettingsTab::record(const std::string& name, const KeyCombination& combination) {
    const Translator& tr = *deps_.translator;
    // Drops this row's earlier refusal before the new attempt.
    std::erase_if(messages_, [&](const auto& entry) { return entry.first == name; });
    for (const char* other : kRowNames) {
        // A row with nothing stored compares unequal, since an empty optional never equals a
        // combination. On a conflict, the message is added and the preferences stay untouched.
        if (other != name && deps_.shortcuts->shortcut(other) == combination) {
            messages_.emplace_back(name, fillPlaceholders(tr.translate("ShortcutsSettingsTab",
                                                                       "Already used by “%1”."),
                                                          {titleOf(other)}));
            publish();
            return;
        }
    }
    // If the same combination is recorded again, nothing is written; the republish only ends the
    // recording display.
    const auto previous = deps_.shortcuts->shortcut(name);
    if (previous == combination) {
        publish();
        return;
    }
    // setShortcut grabs at once and returns this name's grab error.
    const auto error = deps_.shortcuts->setShortcut(name, combination);
    if (error) {
        // Refused: the row keeps what it had, grabbed again.
        deps_.shortcuts->setShortcut(name, previous);
        std::string message;
        switch (*error) {
            case HotkeyError::heldByAnotherClient:
                message = tr.translate("ShortcutsSettingsTab",
                                       "Another application uses this shortcut. Choose another.");
                break;
            case HotkeyError::invalidCombination:
                message =
                    tr.translate("ShortcutsSettingsTab", "This key cannot be used for a shortcut.");
                break;
            case HotkeyError::unavailable:
                message = tr.translate("ShortcutsSettingsTab",
                                       "This desktop offers no global shortcuts.");
                break;
        }
        messages_.emplace_back(name, std::move(message));
    }
    publish();
}

void ShortcutsSettingsTab::clearShortcut(const std::string& name) {
    // Clearing also drops the row's message. The nullopt write removes the preference, and its
    // returned error is not used.
    std::erase_if(messages_, [&](const auto& entry) { return entry.first == name; });
    deps_.shortcuts->setShortcut(name, std::nullopt);
    publish();
}

void ShortcutsSettingsTab::refresh() {
    publish();
}

}  // namespace tovalo
