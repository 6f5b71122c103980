#pragma once

// Follows the look the widgets paint with: the stored "appTheme" choice (re-read after every
// preference change, "defaultsDidChange") and, for "system", the theme manager's detected desktop
// theme (its published value and "appThemeDidChange"). Hands each new look to `apply`: the
// current one at creation, then only when it differs from the last one handed over. Built by
// the program's front; main thread.

#include <functional>
#include <memory>

#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/preferences_store.h"
#include "base/subscription.h"
#include "platform/operating_system_info.h"
#include "prefs/theme_manager.h"
#include "prefs/themed_look.h"

namespace tovalo {

class ThemedLookWatch : public std::enable_shared_from_this<ThemedLookWatch> {
  public:
    using Apply = std::function<void(const ThemedLook&)>;

    // All required.
    struct Dependencies {
        std::shared_ptr<PreferencesStore> store;
        // Carries "defaultsDidChange" and "appThemeDidChange".
        std::shared_ptr<NotificationCenter> defaultCenter;
        std::shared_ptr<DispatchRuntime> runtime;
        std::shared_ptr<ThemeManager> themeManager;
        std::shared_ptr<const OperatingSystemInfo> operatingSystem;
    };

    static std::shared_ptr<ThemedLookWatch> create(Dependencies dependencies, Apply apply);

    ThemedLookWatch(const ThemedLookWatch&) = delete;
    ThemedLookWatch& operator=(const ThemedLookWatch&) = delete;

    // The look for the choice and desktop theme as they are now.
    ThemedLook currentLook() const;
    // Hands the current look over when it differs from the last one.
    void update();

  private:
    ThemedLookWatch(Dependencies dependencies, Apply apply);
    void observe();

    Dependencies deps_;
    Apply apply_;
    std::optional<ThemedLook> applied_;
    ObserverToken preferencesObserver_;
    ObserverToken themeObserver_;
    Subscription systemThemeSubscription_;
};

}  // namespace tovalo
