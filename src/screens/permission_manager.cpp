/*
 * Mirrors the permissions port's answers into three published flags, setting each one only when it
 * differs, so subscribers hear only real changes. A missing port makes checks do nothing and makes
 * requests read as not granted.
 */
#include "screens/permission_manager.h"

#include <utility>

namespace tovalo {

PermissionManager::PermissionManager(std::shared_ptr<const Permissions> permissions)
    : permissions_(std::move(permissions)) {}

bool PermissionManager::hasBothPermissions() const {
    return hasScreenRecordingPermission() && hasAccessibilityPermission();
}

void PermissionManager::update(Published<bool>& flag, bool value) {
    if (flag.get() != value) {
        flag.set(value);
    }
}

// With no port the flags keep their last values, which are false from construction.
void PermissionManager::checkPermissions() {
    if (!permissions_) {
        return;
    }
    update(isXWaylandServer_, permissions_->isXWaylandServer());
    update(hasScreenRecordingPermission_, permissions_->isScreenRecordingGranted());
    update(hasAccessibilityPermission_, permissions_->isAccessibilityGranted());
}

// The completion runs synchronously, after the flag has been updated.
void PermissionManager::requestScreenRecording(const std::function<void(bool)>& completion) {
    const bool granted = permissions_ && permissions_->isScreenRecordingGranted();
    update(hasScreenRecordingPermission_, granted);
    if (completion) {
        completion(granted);
    }
}

void PermissionManager::openAccessibilitySettings() {
    update(hasAccessibilityPermission_, permissions_ && permissions_->isAccessibilityGranted());
}

}  // namespace tovalo
