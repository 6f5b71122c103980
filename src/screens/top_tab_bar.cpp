/*
 * Lays out and colours the main window's tab buttons and maps pointer positions back to tabs,
 * keeping the selection in the shared AppState. items and tabAt both take their frames from
 * itemFrame, so drawing and hit testing agree as long as the front passes the same bar width to
 * both. select calls the callback before it writes the new tab, so during the callback AppState
 * still holds the previous one.
 */
#include "screens/top_tab_bar.h"

#include <utility>

namespace tovalo {

TopTabBar::TopTabBar(std::shared_ptr<AppState> appState,
                     std::shared_ptr<const Translator> translator, double tabWidth,
                     TabChanged onTabChanged)
    : appState_(std::move(appState)),
      translator_(std::move(translator)),
      tabWidth_(tabWidth),
      onTabChanged_(std::move(onTabChanged)) {}

TabBarType TopTabBar::selectedTab() const {
    return appState_->selectedTab().get();
}

void TopTabBar::select(TabBarType tab) {
    const TabBarType previous = selectedTab();
    if (tab == previous) {
        return;
    }
    if (onTabChanged_) {
        onTabChanged_(tab, previous);
    }
    appState_->selectedTab().set(tab);
}

Size TopTabBar::preferredSize() const {
    const auto count = static_cast<double>(kAllTabBarTypes.size());
    // For example, three tabs 72 wide need 3*72 + 2*12 + 2*12 = 264 across and 56 + 12 = 68 down.
    return Size{count * tabWidth_ + (count - 1) * kSpacing + 2 * kHorizontalPadding,
                kItemHeight + kBottomPadding};
}

Rect TopTabBar::itemFrame(std::size_t index, double barWidth) const {
    const auto count = static_cast<double>(kAllTabBarTypes.size());
    const double rowWidth = count * tabWidth_ + (count - 1) * kSpacing;
    // Centred; a bar narrower than the row keeps the padding and lets the row run out right.
    double left = (barWidth - rowWidth) / 2;
    // A 240-wide row in a 300-wide bar starts at 30; in a 200-wide bar, (200 - 240) / 2 = -20 is
    // raised to 12, and the last tab ends at 252, past the bar's right edge.
    if (left < kHorizontalPadding) {
        left = kHorizontalPadding;
    }
    // Each later tab moves right by one tab width plus the spacing; y is 0 because the bottom
    // padding lies below the items.
    return Rect{left + static_cast<double>(index) * (tabWidth_ + kSpacing), 0, tabWidth_,
                kItemHeight};
}

std::vector<TopTabBarItem> TopTabBar::items(const Palette& palette, double barWidth) const {
    const TabBarType selected = selectedTab();
    std::vector<TopTabBarItem> result;
    for (std::size_t i = 0; i < kAllTabBarTypes.size(); ++i) {
        const TabBarType tab = kAllTabBarTypes[i];
        const bool isSelected = tab == selected;
        // Only the selected tab gets the accent colour and a background, the accent at
        // kSelectedBackgroundOpacity; the others get the secondary text colour and black at zero
        // opacity.
        result.push_back(TopTabBarItem{
            .tab = tab,
            .label = labelText(tab),
            .symbolName = std::string(symbolName(tab)),
            .isSelected = isSelected,
            .foreground = isSelected ? palette.accentColor : palette.secondaryTextColor,
            .background = isSelected
                              ? palette.accentColor.multiplyingOpacity(kSelectedBackgroundOpacity)
                              : Color::black(0.0),
            .frame = itemFrame(i, barWidth),
        });
    }
    return result;
}

std::optional<TabBarType> TopTabBar::tabAt(Point point, double barWidth) const {
    for (std::size_t i = 0; i < kAllTabBarTypes.size(); ++i) {
        // The frames are separated by kSpacing, so a point in a gap or in the padding matches none
        // of them and the loop ends in nullopt.
        if (itemFrame(i, barWidth).contains(point)) {
            return kAllTabBarTypes[i];
        }
    }
    return std::nullopt;
}

std::string TopTabBar::labelText(TabBarType tab) const {
    switch (tab) {
        case TabBarType::windowSnapshot:
            //: Main window tab that shows the thumbnails of the open windows.
            return translator_->translate("TopTabBar", "Windows");
        case TabBarType::generalSettings:
            //: Main window tab with the settings.
            return translator_->translate("TopTabBar", "Settings");
        case TabBarType::about:
            //: Main window tab with the version and links.
            return translator_->translate("TopTabBar", "About");
    }
    // Reached only for a value outside the three named cases; it returns label(tab) without going
    // through the translator.
    return std::string(label(tab));
}

}  // namespace tovalo
