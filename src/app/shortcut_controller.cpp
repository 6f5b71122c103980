/*
 * Keeps one Registration per shortcut name. It pairs the name's handler with the combination
 * currently grabbed through the Hotkeys dependency, that grab's ID and any error. sync compares
 * the combination stored in the preferences with what is grabbed, and releases and grabs again
 * only when they differ. applyStoredShortcuts runs sync over every name and then calls the
 * optional shortcutsChanged callback. setShortcut writes the preference and applies it at once,
 * while observePreferenceChanges reapplies after each defaults change; both callbacks hold the
 * controller only weakly.
 */
#include "app/shortcut_controller.h"

#include <utility>

#include "app/stored_shortcut.h"
#include "base/debug_log.h"

namespace tovalo {

namespace {

constexpr const char* kLogTag = "Shortcuts";

const char* errorText(HotkeyError error) {
    switch (error) {
        case HotkeyError::heldByAnotherClient:
            return "held by another client";
        case HotkeyError::invalidCombination:
            return "invalid combination";
        case HotkeyError::unavailable:
            return "unavailable";
    }
    return "unknown";
}

}  // namespace

ShortcutController::ShortcutController(Dependencies dependencies)
    : deps_(std::move(dependencies)) {}

std::shared_ptr<ShortcutController> ShortcutController::create(Dependencies dependencies) {
    return std::shared_ptr<ShortcutController>(new ShortcutController(std::move(dependencies)));
}

// The observation ends first; then every grab is released. The handlers stay in the map, but no
// hotkey remains that could call them.
ShortcutController::~ShortcutController() {
    changeObserver_.reset();
    for (auto& [name, registration] : registrations_) {
        release(registration);
    }
}

void ShortcutController::registerShortcut(const std::string& name, KeyUpHandler onKeyUp) {
    // operator[] creates an empty Registration for a new name. For a known name it keeps the grab
    // state and swaps only the handler, so sync leaves an unchanged grab alone.
    Registration& registration = registrations_[name];
    registration.handler = std::move(onKeyUp);
    sync(name, registration);
}

void ShortcutController::release(Registration& registration) {
    if (registration.hotkeyID) {
        deps_.hotkeys->unregisterHotkey(*registration.hotkeyID);
    }
    registration.hotkeyID.reset();
    registration.grabbed.reset();
    registration.error.reset();
}

void ShortcutController::sync(const std::string& name, Registration& registration) {
    const auto stored = shortcut(name);
    // Returns early when the stored combination equals the grabbed one and it really holds a grab,
    // or when nothing is stored at all. A combination whose earlier grab failed (grabbed set,
    // hotkeyID empty) is released and tried again.
    if (stored == registration.grabbed && (registration.hotkeyID || !stored)) {
        return;
    }
    release(registration);
    if (!stored) {
        return;
    }
    registration.grabbed = stored;
    std::weak_ptr<ShortcutController> weak = weak_from_this();
    // The callback looks the name up on each press instead of capturing the handler, so a handler
    // replaced by registerShortcut takes effect without a new grab.
    auto result = deps_.hotkeys->registerHotkey(*stored, [weak, name] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto found = self->registrations_.find(name);
        if (found != self->registrations_.end() && found->second.handler) {
            // A copy: the handler may change the registrations.
            auto handler = found->second.handler;
            handler();
        }
    });
    // Both the ID and the error are kept as returned. This lets registrationError report a failure
    // and lets a later sync retry it.
    registration.hotkeyID = result.id;
    registration.error = result.error;
    if (result.error) {
        TOVALO_DEBUG_LOG(kLogTag, "Shortcut not registered",
                         {{"name", name}, {"error", errorText(*result.error)}});
    }
}

void ShortcutController::observePreferenceChanges() {
    std::weak_ptr<ShortcutController> weak = weak_from_this();
    // Reapplies on the main queue. The weak capture makes a notice that arrives after destruction
    // do nothing.
    changeObserver_ = deps_.defaultCenter->addObserver(
        kDefaultsDidChangeNotification, deps_.runtime->mainQueue(), [weak](const Notification&) {
            if (auto self = weak.lock()) {
                self->applyStoredShortcuts();
            }
        });
}

void ShortcutController::applyStoredShortcuts() {
    for (auto& [name, registration] : registrations_) {
        sync(name, registration);
    }
    if (deps_.shortcutsChanged) {
        deps_.shortcutsChanged();
    }
}

std::optional<HotkeyError> ShortcutController::setShortcut(
    const std::string& name, std::optional<KeyCombination> combination) {
    const std::string key = shortcutPreferenceKey(name);
    if (combination) {
        deps_.preferences->setString(key, formatShortcut(*combination));
    } else {
        deps_.preferences->remove(key);
    }
    // At once, so the caller learns the outcome; the store's change notice follows later.
    applyStoredShortcuts();
    // A name that was never registered has no Registration, so it reports no error even though its
    // combination was stored.
    return registrationError(name);
}

std::optional<KeyCombination> ShortcutController::shortcut(std::string_view name) const {
    return storedShortcut(*deps_.preferences, name);
}

std::optional<HotkeyError> ShortcutController::registrationError(std::string_view name) const {
    // The map's transparent comparator lets a string_view find an entry without building a
    // std::string.
    auto found = registrations_.find(name);
    return found == registrations_.end() ? std::nullopt : found->second.error;
}

}  // namespace tovalo
