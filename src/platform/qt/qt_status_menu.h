#pragma once

// The status item on Linux: Qt's tray icon (a StatusNotifierItem where the desktop runs a
// watcher, an XEmbed icon otherwise) whose menu is a real QMenu drawn from the tree the core
// hands over. It only draws and forwards: the menu about to open and the item chosen go back to
// the core's handlers. Shortcuts show in Qt's native key-sequence text ("Ctrl+Shift+F5"); text
// after a tab in a title is drawn right-aligned (Qt's shortcut column), which is where the core
// puts the "✓" of pinned windows. A submenu keeps its QMenu across rebuilds, so a window list
// refreshed while it is open changes in place. Without any tray the item cannot show: one line
// on stderr says so and the program stays usable (the main window, `tovalo ctl`); a tray that
// starts later picks the icon up. Owned by the program on the Qt thread.

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QProxyStyle>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <string>

#include "platform/status_menu.h"

namespace tovalo::x11 {
class Keymap;
}

namespace tovalo::qt {

class QtStatusMenu final : public QObject, public StatusMenu {
    Q_OBJECT

  public:
    // `keymap` shows recorded shortcuts by what their keys type; may be null.
    explicit QtStatusMenu(std::shared_ptr<x11::Keymap> keymap, QObject* parent = nullptr);
    ~QtStatusMenu() override;
    QtStatusMenu(const QtStatusMenu&) = delete;
    QtStatusMenu& operator=(const QtStatusMenu&) = delete;

    bool isTrayAvailable() const override;
    void setImage(const StatusItemImage& image) override;
    void setMenu(const StatusSubmenu& menu) override;
    void setVisible(bool visible) override;
    void setHandlers(Handlers handlers) override;

    QMenu* menu() const { return menu_.get(); }
    // Null until the core sets an image.
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    // Opens the menu at `position` (global), as a click on the icon does.
    void popUp(const QPoint& position);

  private:
    void fill(QMenu* menu, const StatusSubmenu& content, const std::string& path);
    bool hasShapeOf(QMenu* menu, const StatusSubmenu& content, const std::string& path) const;
    QAction* makeAction(QMenu* menu);
    void apply(QAction* action, const StatusMenuItem& item) const;
    QMenu* submenuAt(const std::string& path);

    std::unique_ptr<QProxyStyle> style_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    // By their path of titles from the top, kept across rebuilds.
    std::map<std::string, std::unique_ptr<QMenu>> submenus_;
    std::shared_ptr<x11::Keymap> keymap_;
    Handlers handlers_;
    bool toldNoTray_ = false;
};

}  // namespace tovalo::qt
