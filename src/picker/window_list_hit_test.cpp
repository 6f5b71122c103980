/*
 * Walks the window list front to back and returns the first entry that passes every filter. An
 * entry that fails any check is skipped rather than ending the search.
 */
#include "picker/window_list_hit_test.h"

#include <limits>

#include "platform/window_server.h"

namespace tovalo {

namespace {

// Any missing or non-numeric X, Y, Width or Height rejects the whole entry.
std::optional<Rect> boundsOf(const Value& entry) {
    const Value* bounds = entry.find(WindowInfoKey::bounds);
    if (bounds == nullptr) {
        return std::nullopt;
    }
    auto read = [bounds](const char* key) -> std::optional<double> {
        const Value* value = bounds->find(key);
        return value != nullptr ? value->asDouble() : std::nullopt;
    };
    auto x = read("X");
    auto y = read("Y");
    auto width = read("Width");
    auto height = read("Height");
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    return Rect(*x, *y, *width, *height);
}

}  // namespace

std::optional<WindowListHit> hitTestWindowList(Point point, const ValueList& windowList,
                                               const std::set<WindowID>& offeredIDs,
                                               const std::set<WindowID>& overlayWindowIDs,
                                               const SelectionScreenLayout& layout) {
    for (const Value& entry : windowList) {
        const Value* layer = entry.find(WindowInfoKey::layer);
        // Only layer 0 counts as a normal window; menus, docks and other layered windows are
        // passed over.
        if (layer == nullptr || !layer->isInt() || layer->asInt() != 0) {
            continue;
        }
        const Value* alpha = entry.find(WindowInfoKey::alpha);
        // Written as a negated comparison, so a NaN alpha is also skipped, as are nearly
        // transparent windows.
        if (alpha == nullptr || !alpha->isNumber() || !(*alpha->asDouble() > 0.01)) {
            continue;
        }
        auto raw = boundsOf(entry);
        if (!raw) {
            continue;
        }
        const Rect frame = layout.toScreen(*raw);
        const Screen* screen = layout.screenFor(frame);
        // An entry that maps to no screen is skipped even if it contains the point.
        if (screen == nullptr || !frame.contains(point)) {
            continue;
        }
        const Value* number = entry.find(WindowInfoKey::number);
        auto id = number != nullptr && number->isInt() ? number->asInt() : std::nullopt;
        // The range check comes before the cast, so a negative or oversized number cannot wrap
        // into a valid WindowID.
        if (!id || *id < 0 || *id > std::numeric_limits<WindowID>::max()) {
            continue;
        }
        const auto windowID = static_cast<WindowID>(*id);
        // The picker's own surfaces are checked first. A window that is not offered is skipped, so
        // it does not hide the offered windows beneath it.
        if (overlayWindowIDs.contains(windowID) || !offeredIDs.contains(windowID)) {
            continue;
        }
        return WindowListHit{windowID, frame, *screen, *raw};
    }
    return std::nullopt;
}

}  // namespace tovalo
