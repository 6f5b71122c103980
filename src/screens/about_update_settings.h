#pragma once

// The updater's two settings (automatic checks, automatic downloads), its first-launch defaults
// and the check made at launch. The settings live in the preferences (keys "updates.*" in
// preference_key.h); the checks go to the update feed, which the deployment may leave out — then
// updates come from the package manager and nothing here checks. One for the process, built by
// the composition root; main thread.

#include <memory>

#include "base/preferences_store.h"
#include "platform/update_checker.h"

namespace tovalo {

class AboutUpdateSettings {
  public:
    // `checker` may be null (no feed).
    AboutUpdateSettings(std::shared_ptr<PreferencesStore> preferences,
                        std::shared_ptr<UpdateChecker> checker);

    bool hasUpdateFeed() const { return checker_ != nullptr; }

    // Absent reads as off.
    bool automaticallyChecksForUpdates() const;
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    void setAutomaticallyDownloadsUpdates(bool enabled);
    // The About screen's download switch also writes both install-automatically flags.
    void setInstallUpdatesAutomatically(bool enabled);

    // Downloads without checks turn checks on; the first launch (no has-launched-before flag)
    // sets that flag, turns checks on and downloads off.
    void configureUpdatePreferences();
    // With checks on: a silent check when downloads are on too, else the interactive one. Does
    // nothing without a feed.
    void checkForUpdatesAtLaunch();
    // The interactive check ("Check Now"); nothing without a feed.
    void checkForUpdates();

  private:
    const std::shared_ptr<PreferencesStore> preferences_;
    const std::shared_ptr<UpdateChecker> checker_;
};

}  // namespace tovalo
