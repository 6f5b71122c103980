/*
 * Recomputes the look whenever a preference, the theme announcement or the published desktop theme
 * changes. It calls apply only when the result differs from the last one delivered. create wires
 * the observers, then runs one update so the caller gets the initial look at once.
 */
#include "prefs/themed_look_watch.h"

#include <utility>

#include "prefs/notification_name.h"
#include "prefs/preferences.h"

namespace tovalo {

ThemedLookWatch::ThemedLookWatch(Dependencies dependencies, Apply apply)
    : deps_(std::move(dependencies)), apply_(std::move(apply)) {}

std::shared_ptr<ThemedLookWatch> ThemedLookWatch::create(Dependencies dependencies, Apply apply) {
    std::shared_ptr<ThemedLookWatch> watch(
        new ThemedLookWatch(std::move(dependencies), std::move(apply)));
    watch->observe();
    watch->update();
    return watch;
}

void ThemedLookWatch::observe() {
    // weak_from_this works here only because create already owns the object in a shared_ptr;
    // called from the constructor, it would return an empty pointer.
    std::weak_ptr<ThemedLookWatch> weak = weak_from_this();
    auto updateWeak = [weak](const Notification&) {
        if (auto self = weak.lock()) {
            self->update();
        }
    };
    auto mainQueue = deps_.runtime->mainQueue();
    preferencesObserver_ =
        deps_.defaultCenter->addObserver(kDefaultsDidChangeNotification, mainQueue, updateWeak);
    themeObserver_ = deps_.defaultCenter->addObserver(NotificationName::appThemeDidChange,
                                                      mainQueue, updateWeak);
    systemThemeSubscription_ = deps_.themeManager->currentSystemTheme().subscribe(
        weak, std::function<void(ThemedLookWatch&, const AppTheme&)>(
                  [](ThemedLookWatch& self, const AppTheme&) { self.update(); }));
}

ThemedLook ThemedLookWatch::currentLook() const {
    return ThemedLook::of(Preferences::appTheme(*deps_.store),
                          deps_.themeManager->currentSystemTheme().get(),
                          deps_.operatingSystem->version());
}

void ThemedLookWatch::update() {
    ThemedLook look = currentLook();
    // applied_ starts as nullopt, which never equals a look, so the first update always delivers.
    if (applied_ == look) {
        return;
    }
    applied_ = look;
    apply_(look);
}

}  // namespace tovalo
