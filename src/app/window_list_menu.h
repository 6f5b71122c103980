#pragma once

// The status menu's "Window List" submenu as plain items: a header, then one item per window
// showing "<application> — <title>" cut to the menu's width, with a right-aligned "✓" for
// pinned windows and the application's icon. The width grows with the longest text from 200 to
// at most 300 points; every text is measured in the 13-point menu font. Placeholders stand in
// while there is nothing to list. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "capture/window_list_utilities.h"
#include "capture/window_presentation.h"
#include "platform/status_menu.h"
#include "platform/text_metrics.h"
#include "platform/translator.h"

namespace tovalo {

class WindowListMenu {
  public:
    static constexpr double windowListMenuWidth = 200.0;
    static constexpr double windowListMenuMaxWidth = 300.0;
    // Room beside the title for the icon, the "✓" and the menu's margins.
    static constexpr double windowListTitlePadding = 46.0;
    static constexpr double iconSize = 18.0;

    using Presenter = std::function<WindowPresentation(const SCWindow&)>;

    struct Built {
        StatusSubmenu menu;
        // What each window item stands for.
        std::map<StatusMenuItemID, WindowListEntry> payloads;
    };

    // All required.
    WindowListMenu(std::shared_ptr<const TextMetrics> metrics,
                   std::shared_ptr<const Translator> translator);

    // The submenu for `entries`; items are numbered from `firstID` on, in list order. Items are
    // enabled exactly when `enabled` is.
    Built build(const std::vector<WindowListEntry>& entries, const Presenter& present,
                const std::function<bool(WindowID)>& isPinned, bool enabled,
                StatusMenuItemID firstID) const;

    // A submenu holding only one disabled line.
    StatusSubmenu loadingPlaceholder() const;
    // An empty submenu, as before the first opening.
    StatusSubmenu empty() const;

    // "<application> — <title>", or the application alone when the title is absent or equal.
    static std::string displayText(const WindowPresentation& presentation);

  private:
    StatusSubmenu emptySubmenu() const;
    static StatusMenuItem disabledLine(std::string text);

    std::shared_ptr<const TextMetrics> metrics_;
    std::shared_ptr<const Translator> translator_;
};

}  // namespace tovalo
