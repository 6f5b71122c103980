#pragma once

// Port to the status item: an icon in the desktop's tray with a menu. The core builds the whole
// menu as a tree of plain items and hands it over; the backend only draws it and reports back
// two things, the menu about to open and an item chosen. On Linux the Qt tray icon (its menu a
// real menu); the simulated desktop records what it was given. Main thread: setters and the
// handlers run on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/key_combination.h"
#include "platform/text_metrics.h"

namespace tovalo {

using StatusMenuItemID = std::uint64_t;

// What a menu item shows as its keyboard equivalent. `key` is one character: a printable one
// (lower case for letters, "," or " "), or a function key as U+F704 (F1) ... U+F717 (F20).
// Empty: none. `combination` is the recorded shortcut the equivalent came from, when it came from
// one, so a backend may show it in the desktop's own way.
struct MenuKeyEquivalent {
    std::string key{};
    ModifierFlags modifiers = 0;
    std::optional<KeyCombination> combination{};

    friend bool operator==(const MenuKeyEquivalent&, const MenuKeyEquivalent&) = default;
};

struct StatusSubmenu;

struct StatusMenuItem {
    enum class Kind { item, separator };

    Kind kind = Kind::item;
    // Reported when the item is chosen; 0 for items without an action.
    StatusMenuItemID id = 0;
    // The item's full title (accessibility, tooltips, tests).
    std::string title{};
    // The text drawn, when it differs from `title` (a shortened title). A tab in it separates
    // text drawn right-aligned at the submenu's `rightTabStop` (the "✓" of pinned windows).
    std::optional<std::string> shownTitle{};
    bool enabled = true;
    MenuKeyEquivalent keyEquivalent{};
    // Drawn before the title, at `imageSize`.
    ImageRef image{};
    Size imageSize{};
    std::shared_ptr<const StatusSubmenu> submenu{};

    // The text to draw.
    const std::string& text() const { return shownTitle ? *shownTitle : title; }
};

struct StatusSubmenu {
    std::string title;
    std::vector<StatusMenuItem> items;
    // Points; 0 for the desktop's default.
    double minimumWidth = 0;
    // Where text after a tab in a shown title ends, in points from the item's text start; 0 for
    // the desktop's default.
    double rightTabStop = 0;
    // The font the items' titles were measured in.
    FontSpec font{FontRole::menu, 13.0, false};
};

// The image of the status item, in the order the core tried them.
struct StatusItemImage {
    enum class Kind {
        // The desktop's named icon `symbolName` (found through the symbol lookup).
        symbol,
        // The program's own application icon, in colour.
        applicationIcon,
        // Two overlapping rounded rectangles, drawn as a monochrome template.
        drawn,
    };

    Kind kind = Kind::applicationIcon;
    std::string symbolName;
    // Points.
    Size size{18, 18};
    // Whether the desktop may recolour it to suit the tray (monochrome template).
    bool isTemplate = false;
    std::string accessibilityDescription;

    friend bool operator==(const StatusItemImage&, const StatusItemImage&) = default;
};

class StatusMenu {
  public:
    struct Handlers {
        // The menu is about to open; a new menu set from here is what opens.
        std::function<void()> menuWillOpen;
        // An enabled item with an ID was chosen.
        std::function<void(StatusMenuItemID)> itemChosen;
    };

    virtual ~StatusMenu() = default;

    // Whether the desktop has a tray to show the item in (checked at configuration).
    virtual bool isTrayAvailable() const = 0;

    // Creates the item (once); it stays hidden until `setVisible(true)`.
    virtual void setImage(const StatusItemImage& image) = 0;
    // Replaces the whole menu. While the menu is open the change shows at once.
    virtual void setMenu(const StatusSubmenu& menu) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setHandlers(Handlers handlers) = 0;
};

}  // namespace tovalo
