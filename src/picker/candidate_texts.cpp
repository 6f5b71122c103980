/*
 * Derives the names shown for a window, each step trimmed before it is tested. The application
 * name falls back to the bundle identifier and then a translated placeholder. The title falls back
 * to the window server's name for that window and then to the application name.
 */
#include "picker/candidate_texts.h"

#include "base/text_trimming.h"
#include "platform/window_server.h"

namespace tovalo {

std::string candidateAppName(const SCWindow& window, const Translator& translator) {
    if (window.owningApplication) {
        auto name = trimWhitespaceAndNewlines(window.owningApplication->applicationName);
        if (!name.empty()) {
            return std::string(name);
        }
        auto identifier = trimWhitespaceAndNewlines(window.owningApplication->bundleIdentifier);
        if (!identifier.empty()) {
            return std::string(identifier);
        }
    }
    //: Shown in the window picker for a window whose application has no name.
    return translator.translate("WindowSelectionController", "Unknown App");
}

std::string candidateTitle(const SCWindow& window, const WindowServerInfo& windowServerInfo,
                           const Translator& translator) {
    const auto own = window.title ? trimWhitespaceAndNewlines(*window.title) : std::string_view();
    if (!own.empty()) {
        return std::string(own);
    }
    // A fresh window-server query that includes the window itself. Only the entry whose number
    // equals the window's ID is read, and the loop stops at the first such entry even when its
    // name is blank.
    auto list = windowServerInfo.windowList(WindowListOptions::onScreenOnly |
                                                WindowListOptions::includingWindow |
                                                WindowListOptions::excludeDesktopElements,
                                            window.windowID);
    if (list) {
        for (const Value& entry : *list) {
            const Value* number = entry.find(WindowInfoKey::number);
            if (number == nullptr ||
                number->asInt() != static_cast<std::int64_t>(window.windowID)) {
                continue;
            }
            const Value* name = entry.find(WindowInfoKey::name);
            auto text = name != nullptr ? name->asString() : std::nullopt;
            if (text && !trimWhitespaceAndNewlines(*text).empty()) {
                return std::string(trimWhitespaceAndNewlines(*text));
            }
            break;
        }
    }
    // Without a usable title, the application's name is returned through the same fallbacks as
    // candidateAppName.
    return candidateAppName(window, translator);
}

}  // namespace tovalo
