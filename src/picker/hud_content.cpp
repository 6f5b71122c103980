#include "picker/hud_content.h"

#include "base/text_trimming.h"
#include "base/utf8.h"
#include "picker/hud_metrics.h"

namespace tovalo {

namespace {

void applyColours(HudContent& content, bool excluded) {
    content.titleColor = hud::white(excluded ? 0.82 : 0.92);
    content.subtitleColor = hud::white(excluded ? 0.52 : 0.6);
    content.appNameColor = hud::white(excluded ? 0.62 : 0.9);
    content.windowTitleColor = hud::white(excluded ? 0.48 : 0.76);
    content.appIconAlpha = excluded ? 0.75 : 1.0;
}

}  // namespace

std::string shortenedWindowTitle(const std::string& title) {
    std::size_t offset = 0;
    std::size_t characters = 0;
    std::size_t cut = 0;
    while (offset < title.size()) {
        if (characters == hud::windowTitleCutLength - 1) {
            cut = offset;
        }
        offset += utf8SequenceAt(title, offset).length;
        ++characters;
    }
    if (characters < hud::windowTitleCutLength) {
        return title;
    }
    return title.substr(0, cut) + "\u2026";
}

HudContent candidateHudContent(const HudCandidate& candidate, const Translator& translator,
                               const AppIconCache& icons) {
    HudContent content;
    std::string name(trimWhitespaceAndNewlines(candidate.appName));
    if (name.empty()) {
        //: Shown in the window picker for a window whose application has no name.
        name = translator.translate("WindowSelectionController", "Unknown App");
    }
    const std::string title(trimWhitespaceAndNewlines(candidate.title));

    content.detailHasContent = true;
    content.shouldShowAppDetails = true;
    content.isExcludedCandidate = candidate.isExcluded;
    content.appIcon = candidate.appIcon ? candidate.appIcon : icons.fallbackIcon(name);
    content.appName = name;
    if (!title.empty() && title != name) {
        content.windowTitle = shortenedWindowTitle(title);
    }

    if (candidate.isExcluded) {
        //: Window picker headline over a window of an application the user excluded.
        content.title = translator.translate("SelectionInfoOverlay", "This app is excluded");
        content.subtitle = translator.translate(
            "SelectionInfoOverlay", "Manage exclusions in Settings · Press Esc to exit");
    } else if (candidate.isPinned) {
        //: Window picker headline over a window that is already pinned.
        content.title = translator.translate("SelectionInfoOverlay", "Unpin Window");
        content.subtitle = translator.translate("SelectionInfoOverlay",
                                                "Click to unpin this window · Press Esc to exit");
    } else {
        //: Window picker headline over a window that can be pinned.
        content.title = translator.translate("SelectionInfoOverlay", "Pin Window");
        content.subtitle = translator.translate("SelectionInfoOverlay",
                                                "Click to pin this window · Press Esc to exit");
    }
    applyColours(content, candidate.isExcluded);
    return content;
}

HudContent emptyHudContent(SelectionEmptyState state, const Translator& translator) {
    HudContent content;
    if (state == SelectionEmptyState::noWindowsAvailable) {
        //: Window picker headline when there is no window that could be pinned.
        content.title = translator.translate("SelectionInfoOverlay", "No windows available");
        content.subtitle = translator.translate("SelectionInfoOverlay",
                                                "Open a window to pin · Press Esc to exit");
    } else {
        //: Window picker headline while the pointer is over no window.
        content.title = translator.translate("SelectionInfoOverlay", "Select a window");
        content.subtitle = translator.translate(
            "SelectionInfoOverlay", "Click a window to pin or unpin · Press Esc to exit");
    }
    applyColours(content, false);
    return content;
}

}  // namespace tovalo
