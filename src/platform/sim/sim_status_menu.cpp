/*
 * Holds what the core set on the simulated status item and plays the user's part: open runs the
 * will-open handler, and choose finds an enabled item by id with a depth-first search of the menu
 * tree before calling the item-chosen handler.
 */
#include "platform/sim/sim_status_menu.h"

#include <utility>

namespace tovalo::sim {

namespace {

// Depth first, in menu order.
template <typename Matches>
const StatusMenuItem* findFirst(const StatusSubmenu& menu, const Matches& matches) {
    for (const StatusMenuItem& item : menu.items) {
        // Only entries of kind item can match, but the submenus of every entry are still searched.
        if (item.kind == StatusMenuItem::Kind::item && matches(item)) {
            return &item;
        }
        if (item.submenu) {
            if (const StatusMenuItem* inner = findFirst(*item.submenu, matches)) {
                return inner;
            }
        }
    }
    return nullptr;
}

}  // namespace

void SimStatusMenu::setImage(const StatusItemImage& image) {
    image_ = image;
}

void SimStatusMenu::setMenu(const StatusSubmenu& menu) {
    menu_ = menu;
    ++menuSetCount_;
}

void SimStatusMenu::open() {
    if (handlers_.menuWillOpen) {
        handlers_.menuWillOpen();
    }
}

bool SimStatusMenu::choose(StatusMenuItemID id) {
    // Id 0 never matches any item, even one whose id is 0.
    const StatusMenuItem* item =
        id == 0 ? nullptr : findFirst(menu_, [id](const StatusMenuItem& candidate) {
            return candidate.id == id;
        });
    if (item == nullptr || !item->enabled || !handlers_.itemChosen) {
        return false;
    }
    // The handler is copied first, so it stays alive even if it replaces the handlers while
    // running.
    auto handler = handlers_.itemChosen;
    handler(id);
    return true;
}

const StatusMenuItem* SimStatusMenu::findItem(std::string_view title) const {
    return findFirst(menu_, [title](const StatusMenuItem& item) { return item.title == title; });
}

}  // namespace tovalo::sim
