#pragma once

// The global shortcuts over the system's hot keys: each name's recorded combination (stored in
// the preferences, see stored_shortcut.h) is grabbed while it is recorded and runs the name's
// handler at each release. After every change of the preferences (the store's "defaultsDidChange")
// the grabs follow and the status menu's key equivalents are refreshed. A combination another
// program holds is kept as that name's registration error for the settings screen. One instance,
// built by the composition root. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/global_shortcuts.h"
#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "platform/hotkeys.h"
#include "platform/key_combination.h"

namespace tovalo {

class ShortcutController final : public GlobalShortcuts,
                                 public std::enable_shared_from_this<ShortcutController> {
  public:
    // Required unless marked.
    struct Dependencies {
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<PreferencesStore> preferences;
        // Carries the preference store's "defaultsDidChange".
        std::shared_ptr<NotificationCenter> defaultCenter;
        std::shared_ptr<Hotkeys> hotkeys;
        // Optional: runs after the recorded shortcuts changed (the status menu's key
        // equivalents).
        std::function<void()> shortcutsChanged;
    };

    static std::shared_ptr<ShortcutController> create(Dependencies dependencies);
    ~ShortcutController() override;
    ShortcutController(const ShortcutController&) = delete;
    ShortcutController& operator=(const ShortcutController&) = delete;

    // GlobalShortcuts. Registering a name again replaces its handler.
    void registerShortcut(const std::string& name, KeyUpHandler onKeyUp) override;
    void observePreferenceChanges() override;

    // Records (or, with nullopt, clears) the shortcut of `name` and applies it at once. Returns
    // the name's registration error, if grabbing the new combination failed.
    std::optional<HotkeyError> setShortcut(const std::string& name,
                                           std::optional<KeyCombination> combination);

    // The recorded shortcut of `name`; none when nothing usable is stored.
    std::optional<KeyCombination> shortcut(std::string_view name) const;
    // Why the recorded combination of `name` is not grabbed; none when it is (or none is
    // recorded).
    std::optional<HotkeyError> registrationError(std::string_view name) const;

    // Re-reads every registered name's shortcut, moves the grabs to match, then runs
    // `shortcutsChanged`.
    void applyStoredShortcuts();

  private:
    struct Registration {
        KeyUpHandler handler;
        std::optional<KeyCombination> grabbed;
        std::optional<HotkeyID> hotkeyID;
        std::optional<HotkeyError> error;
    };

    explicit ShortcutController(Dependencies dependencies);
    // Grabs what is stored for `name` unless it is grabbed already.
    void sync(const std::string& name, Registration& registration);
    void release(Registration& registration);

    Dependencies deps_;
    std::map<std::string, Registration, std::less<>> registrations_;
    ObserverToken changeObserver_;
};

}  // namespace tovalo
