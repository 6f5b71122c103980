/*
 * Turns a list of window entries into the status menu's window submenu. `build` starts from the
 * shared empty submenu, adds a disabled hint line and a separator, then adds either a "no windows"
 * line or one item per entry. It works in two passes: first it measures every entry's display text
 * to size the menu, then it shortens each text to the width left over. Each item also gets the pin
 * mark, the icon and an ID. The entry for each ID is kept in `payloads`, so a chosen item can be
 * mapped back to its window. The placeholders reuse the same empty submenu, so the title, width
 * and font match in every state.
 */
#include "app/window_list_menu.h"

#include <algorithm>
#include <utility>

#include "app/menu_title_shortening.h"

namespace tovalo {

namespace {

constexpr const char* kCheckMark = "\xE2\x9C\x93";  // U+2713
constexpr const char* kEmDashSeparator = " \xE2\x80\x94 ";

const FontSpec kMenuFont{FontRole::menu, 13.0, false};

}  // namespace

WindowListMenu::WindowListMenu(std::shared_ptr<const TextMetrics> metrics,
                               std::shared_ptr<const Translator> translator)
    : metrics_(std::move(metrics)), translator_(std::move(translator)) {}

// The title is appended only when it is present and differs from the application name. For
// example, app "Notes" with title "Notes" gives just "Notes", and an absent title also gives the
// app name alone.
std::string WindowListMenu::displayText(const WindowPresentation& presentation) {
    if (presentation.title && *presentation.title != presentation.appName) {
        return presentation.appName + kEmDashSeparator + *presentation.title;
    }
    return presentation.appName;
}

StatusMenuItem WindowListMenu::disabledLine(std::string text) {
    StatusMenuItem item;
    item.title = std::move(text);
    item.enabled = false;
    return item;
}

// Common base of every submenu made here, so the translated title, the 200-point minimum width and
// the menu font are set in one place.
StatusSubmenu WindowListMenu::emptySubmenu() const {
    StatusSubmenu menu;
    menu.title = translator_->translate("StatusMenu", "Window List");
    menu.minimumWidth = windowListMenuWidth;
    menu.font = kMenuFont;
    return menu;
}

StatusSubmenu WindowListMenu::empty() const {
    return emptySubmenu();
}

StatusSubmenu WindowListMenu::loadingPlaceholder() const {
    StatusSubmenu menu = emptySubmenu();
    //: Status bar menu placeholder while fetching window list
    menu.items.push_back(disabledLine(translator_->translate("StatusMenu", "Loading windows…")));
    return menu;
}

WindowListMenu::Built WindowListMenu::build(const std::vector<WindowListEntry>& entries,
                                            const Presenter& present,
                                            const std::function<bool(WindowID)>& isPinned,
                                            bool enabled, StatusMenuItemID firstID) const {
    Built built;
    StatusSubmenu& menu = built.menu;
    menu = emptySubmenu();
    // The hint is disabled so it reads as an instruction and cannot be chosen.
    menu.items.push_back(
        disabledLine(translator_->translate("StatusMenu", "Click a window below to Pin/Unpin")));
    menu.items.push_back({.kind = StatusMenuItem::Kind::separator});
    // With no entries the menu holds the hint, the separator and one disabled line; `payloads`
    // stays empty and no ID from `firstID` is used.
    if (entries.empty()) {
        //: Status bar menu placeholder when no windows can be pinned
        menu.items.push_back(
            disabledLine(translator_->translate("StatusMenu", "No windows available")));
        return built;
    }

    // Sizing and shortening both measure through this one lambda, so both use the same font and a
    // shortened title fits the width computed for it.
    auto width = [this](std::string_view text) { return metrics_->width(text, kMenuFont); };

    std::vector<WindowPresentation> presentations;
    std::vector<std::string> texts;
    presentations.reserve(entries.size());
    texts.reserve(entries.size());
    // Widths must all be known before any title is shortened, because the budget depends on the
    // widest text. Presentations and texts are kept so `present` runs once per entry. Starting at
    // the minimum width keeps the menu from going below 200.
    double widest = windowListMenuWidth;
    for (const auto& entry : entries) {
        presentations.push_back(present(entry.window));
        texts.push_back(displayText(presentations.back()));
        widest = std::max(widest, width(texts.back()) + windowListTitlePadding);
    }
    // Example: a widest text of 280 points plus 46 of padding is 326, clamped to 300, so each
    // title's budget is 300 − 46 = 254. A widest text of 100 gives 146, raised to 200, with a
    // budget of 154.
    const double menuWidth = std::clamp(widest, windowListMenuWidth, windowListMenuMaxWidth);
    menu.minimumWidth = menuWidth;
    // The text after the tab (the pin mark) aligns 6 points in from the menu's right edge; the
    // value is floored at 0.
    menu.rightTabStop = std::max(0.0, menuWidth - 6.0);
    const double budget = std::max(0.0, menuWidth - windowListTitlePadding);

    StatusMenuItemID nextID = firstID;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const WindowListEntry& entry = entries[index];
        std::string shown = shortenedMenuTitle(texts[index], budget, width);
        // `isPinned` may be empty, and calling an empty std::function throws, so it is tested
        // first; without it no window is marked.
        if (isPinned && isPinned(entry.window.windowID)) {
            shown += '\t';
            shown += kCheckMark;
        }
        StatusMenuItem item;
        item.id = nextID++;
        // `title` always keeps the full text. `shownTitle` is set only when the visible text
        // differs, because it was shortened or carries the pin mark.
        item.title = texts[index];
        if (shown != item.title) {
            item.shownTitle = std::move(shown);
        }
        item.enabled = enabled;
        // The image size is fixed at 18 by 18 points whatever the icon's own size; entries without
        // an icon get no image.
        if (presentations[index].icon) {
            item.image = presentations[index].icon;
            item.imageSize = Size{iconSize, iconSize};
        }
        // IDs run in list order: with `firstID` 10 and three entries, the items get 10, 11 and 12,
        // and each ID maps to its entry here.
        built.payloads.emplace(item.id, entry);
        menu.items.push_back(std::move(item));
    }
    return built;
}

}  // namespace tovalo
