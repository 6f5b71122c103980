#pragma once

// The launch-time update steps over the update settings of the about screen: the composition
// root's UpdateController when none is supplied. Main thread.

#include <memory>
#include <utility>

#include "app/update_controller.h"
#include "screens/about_update_settings.h"

namespace tovalo {

class UpdateSettingsController final : public UpdateController {
  public:
    explicit UpdateSettingsController(std::shared_ptr<AboutUpdateSettings> settings)
        : settings_(std::move(settings)) {}

    void configureUpdatePreferences() override { settings_->configureUpdatePreferences(); }
    void checkForUpdatesAtLaunch() override { settings_->checkForUpdatesAtLaunch(); }

  private:
    const std::shared_ptr<AboutUpdateSettings> settings_;
};

}  // namespace tovalo
