/*
 * Builds one string per entry from the window ID, the whitespace-trimmed title (left empty when
 * absent) and a pin flag. The strings are collected in a set, so two lists compare equal whatever
 * their order.
 */
#include "app/window_list_signature.h"

#include "base/text_trimming.h"

namespace tovalo {

WindowListSignature windowListSignature(const std::vector<WindowListEntry>& entries,
                                        const std::function<bool(WindowID)>& isPinned) {
    WindowListSignature signature;
    for (const auto& entry : entries) {
        const WindowID windowID = entry.window.windowID;
        std::string part = std::to_string(windowID);
        part += '-';
        if (entry.window.title) {
            part += trimWhitespaceAndNewlines(*entry.window.title);
        }
        part += '-';
        // An empty `isPinned` is never called; every window then counts as unpinned.
        part += isPinned && isPinned(windowID) ? 'p' : 'u';
        signature.insert(std::move(part));
    }
    return signature;
}

}  // namespace tovalo
