/*
 * Resolves and remembers application icons, keyed by the trimmed bundle identifier. A lookup
 * checks the map first, then a running instance's icon, then the installed application's file
 * icon.
 */
#include "picker/app_icon_cache.h"

#include <utility>

#include "base/text_trimming.h"

namespace tovalo {

AppIconCache::AppIconCache(std::shared_ptr<Workspace> workspace)
    : workspace_(std::move(workspace)) {}

ImageRef AppIconCache::icon(const SCWindow& window) {
    if (!window.owningApplication) {
        return nullptr;
    }
    const std::string identifier(
        trimWhitespaceAndNewlines(window.owningApplication->bundleIdentifier));
    if (identifier.empty()) {
        return nullptr;
    }
    // A hit returns the stored icon without asking the workspace. Only non-null icons are ever
    // stored, so a miss is retried on every call.
    if (auto found = icons_.find(identifier); found != icons_.end()) {
        return found->second;
    }
    ImageRef icon;
    // The first running instance that yields an icon wins; null entries and instances without an
    // icon are skipped.
    for (const auto& app : workspace_->runningApplications(identifier)) {
        if (app && (icon = app->icon())) {
            break;
        }
    }
    if (!icon) {
        if (auto path = workspace_->pathForApplication(identifier)) {
            icon = workspace_->iconForFile(*path);
        }
    }
    if (icon) {
        icons_.emplace(identifier, icon);
    }
    return icon;
}

// Not remembered: each call asks the workspace again.
ImageRef AppIconCache::fallbackIcon(const std::string& appName) const {
    if (auto path = workspace_->fullPathForApplication(appName)) {
        if (auto icon = workspace_->iconForFile(*path)) {
            return icon;
        }
    }
    return workspace_->iconForFileType("app");
}

}  // namespace tovalo
