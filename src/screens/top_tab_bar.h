#pragma once

// The main window's row of tabs: one button per tab in TabBarType order, centred, each an icon
// over its translated label. Reads and writes the shared AppState's selected tab, so the choice
// outlives the window. Selecting another tab tells `onTabChanged` (the window's analytics) and
// then switches; selecting the current one again does nothing. The measures and the hit test
// live here; the front only draws the items. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "platform/translator.h"
#include "prefs/app_state.h"
#include "prefs/color.h"
#include "prefs/palette.h"
#include "prefs/tab_bar_type.h"

namespace tovalo {

// One tab as the front draws it. `frame` is in the bar's own coordinates (top-left origin).
struct TopTabBarItem {
    TabBarType tab = TabBarType::windowSnapshot;
    std::string label;
    std::string symbolName;
    bool isSelected = false;
    // The icon's and the label's colour.
    Color foreground;
    // The rounded rectangle behind the selected tab; clear for the others.
    Color background;
    Rect frame;

    friend bool operator==(const TopTabBarItem&, const TopTabBarItem&) = default;
};

class TopTabBar {
  public:
    static constexpr double kDefaultTabWidth = 72;
    static constexpr double kItemHeight = 56;
    static constexpr double kSpacing = 12;
    static constexpr double kHorizontalPadding = 12;
    static constexpr double kBottomPadding = 12;
    static constexpr double kIconSize = 18;
    static constexpr double kIconLabelSpacing = 8;
    static constexpr double kLabelFontSize = 12;
    static constexpr double kCornerRadius = 8;
    static constexpr double kSelectedBackgroundOpacity = 0.15;

    // Told about a real change of tab, before the switch: the new tab, then the old one.
    using TabChanged = std::function<void(TabBarType tab, TabBarType previous)>;

    // `appState` and `translator` required; `onTabChanged` may be empty.
    TopTabBar(std::shared_ptr<AppState> appState, std::shared_ptr<const Translator> translator,
              double tabWidth = kDefaultTabWidth, TabChanged onTabChanged = {});

    TabBarType selectedTab() const;
    void select(TabBarType tab);

    double tabWidth() const { return tabWidth_; }
    // The smallest bar that holds every tab with its padding.
    Size preferredSize() const;
    // The tabs in order, laid out centred in a bar `barWidth` wide, coloured from `palette`.
    std::vector<TopTabBarItem> items(const Palette& palette, double barWidth) const;
    // The tab whose button holds `point` (bar coordinates); nullopt between and around them.
    std::optional<TabBarType> tabAt(Point point, double barWidth) const;
    // The tab's label in the interface language.
    std::string labelText(TabBarType tab) const;

  private:
    Rect itemFrame(std::size_t index, double barWidth) const;

    const std::shared_ptr<AppState> appState_;
    const std::shared_ptr<const Translator> translator_;
    const double tabWidth_;
    const TabChanged onTabChanged_;
};

}  // namespace tovalo
