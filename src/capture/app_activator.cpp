/*
 * Resolves a window-server window ID to its owner's accessibility window element and raises it.
 * getAXWindow takes the owner process ID from the window server's record and reads the
 * application's window list. It then picks the first element whose frame, read through
 * AXWindowLookup::elementFrame, equals the record's bounds. Every failure returns nullptr after a
 * debug line. The lookup and list failures also go to the error reporter through reportMessage,
 * which tags them with the operation name and window ID.
 */
#include "capture/app_activator.h"

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "base/debug_log.h"
#include "capture/ax_window_lookup.h"
#include "platform/window_server.h"

namespace tovalo {

namespace {

// Stored under "operation" in every report, replacing any value the caller put there.
constexpr const char* kOperation = "AppActivator.getAXWindow";

void debugLine(std::string message) {
    TOVALO_DEBUG_LOG("", std::move(message));
}

// nullopt when the record has no owner entry, the entry does not read as an integer, or it lies
// outside ProcessID's range; a value of 2^40, for example, is rejected rather than truncated.
std::optional<ProcessID> ownerPID(const ValueMap& record) {
    const auto found = record.find(WindowInfoKey::ownerPID);
    if (found == record.end()) {
        return std::nullopt;
    }
    const auto pid = found->second.asInt();
    if (!pid || *pid < std::numeric_limits<ProcessID>::min() ||
        *pid > std::numeric_limits<ProcessID>::max()) {
        return std::nullopt;
    }
    return static_cast<ProcessID>(*pid);
}

// The record's "kCGWindowBounds"; a missing or non-numeric coordinate counts as 0.
std::optional<Rect> recordBounds(const ValueMap& record) {
    const auto found = record.find(WindowInfoKey::bounds);
    if (found == record.end() || !found->second.isMap()) {
        return std::nullopt;
    }
    const ValueMap& bounds = *found->second.asMap();
    // Missing keys and values that don't read as numbers both become 0.0, so a partial bounds map
    // still yields a rectangle.
    const auto number = [&bounds](const char* key) {
        const auto entry = bounds.find(key);
        return entry == bounds.end() ? 0.0 : entry->second.asDouble().value_or(0.0);
    };
    return Rect{number("X"), number("Y"), number("Width"), number("Height")};
}

}  // namespace

AppActivator::AppActivator(Dependencies dependencies)
    : accessibility_(std::move(dependencies.accessibility)),
      windowServerInfo_(std::move(dependencies.windowServerInfo)),
      errorReporter_(std::move(dependencies.errorReporter)) {}

AXUIElementRef AppActivator::getAXWindow(WindowID windowID) const {
    const auto record = windowServerInfo_->rawWindowInfo(windowID);
    // A missing record and a record without a usable owner take the same path and produce the same
    // report.
    const auto pid = record ? ownerPID(*record) : std::nullopt;
    if (!pid) {
        debugLine("AXExecutor: Failed to fetch window info");
        reportMessage("AX window info lookup failed", windowID);
        return nullptr;
    }

    const auto application = accessibility_->createApplicationElement(*pid);
    AXValue windowsValue;
    const AXError firstRead =
        accessibility_->copyAttributeValue(application, AXAttribute::windows, windowsValue);
    if (firstRead != kAXErrorSuccess) {
        debugLine("AXExecutor: Failed to fetch AX window list, error code: " +
                  std::to_string(firstRead));
        reportMessage("Failed to copy AX window list", windowID, {{"ax_error_code", firstRead}});
    }
    // Read again whatever the first read said: a list that settled in between is still usable.
    const AXError secondRead =
        accessibility_->copyAttributeValue(application, AXAttribute::windows, windowsValue);
    // The list counts only when the value holds a vector of elements; any other alternative is
    // treated as unavailable.
    const auto* windows = std::get_if<std::vector<AXUIElementRef>>(&windowsValue);
    if (secondRead != kAXErrorSuccess || !windows) {
        debugLine("AXExecutor: Failed to fetch AX window list");
        reportMessage("AX window list unavailable", windowID);
        return nullptr;
    }

    // The record is non-null here because the pid came from it. Missing bounds end the lookup with
    // neither a debug line nor a report.
    const auto bounds = recordBounds(*record);
    if (!bounds) {
        return nullptr;
    }
    for (const auto& element : *windows) {
        // Both sides are optionals: an element whose frame can't be read yields nullopt and never
        // equals the engaged bounds. List order decides between equal frames, and the raise's
        // result is not checked.
        if (element && AXWindowLookup::elementFrame(*accessibility_, element) == bounds) {
            accessibility_->performAction(element, AXAction::raise);
            return element;
        }
    }
    debugLine("AXExecutor: Did not find matching window");
    return nullptr;
}

void AppActivator::reportMessage(const char* message, WindowID windowID, ValueMap extras,
                                 std::source_location location) const {
    if (!errorReporter_) {
        return;
    }
    extras.insert_or_assign("operation", kOperation);
    extras.insert_or_assign("window_id", windowID);
    errorReporter_->capture(std::string(message), ReportLevel::warning, std::nullopt,
                            std::move(extras), location);
}

}  // namespace tovalo
