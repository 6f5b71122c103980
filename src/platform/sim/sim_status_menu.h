#pragma once

// The status item on the simulated desktop: keeps what the core set, opens the menu and chooses
// items on request the way a user would.

#include <optional>
#include <string_view>

#include "platform/status_menu.h"

namespace tovalo::sim {

class SimStatusMenu final : public StatusMenu {
  public:
    bool isTrayAvailable() const override { return trayAvailable_; }
    void setImage(const StatusItemImage& image) override;
    void setMenu(const StatusSubmenu& menu) override;
    void setVisible(bool visible) override { visible_ = visible; }
    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }

    void setTrayAvailable(bool available) { trayAvailable_ = available; }

    // Runs the menu-will-open handler, as clicking the item does.
    void open();
    // Chooses the enabled item `id`; false (and nothing runs) when no enabled item has it.
    bool choose(StatusMenuItemID id);

    const std::optional<StatusItemImage>& image() const { return image_; }
    const StatusSubmenu& menu() const { return menu_; }
    bool isVisible() const { return visible_; }
    bool exists() const { return image_.has_value(); }
    int menuSetCount() const { return menuSetCount_; }

    // The first item of the whole tree with this full title, or null.
    const StatusMenuItem* findItem(std::string_view title) const;

  private:
    std::optional<StatusItemImage> image_;
    StatusSubmenu menu_;
    Handlers handlers_;
    bool visible_ = false;
    bool trayAvailable_ = true;
    int menuSetCount_ = 0;
};

}  // namespace tovalo::sim
