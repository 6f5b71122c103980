#include "platform/qt/qt_status_menu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/debug_log.h"
#include "platform/qt/qt_menu_item_icon.h"
#include "platform/qt/qt_menu_shortcut.h"
#include "platform/qt/qt_text_metrics.h"
#include "platform/qt/qt_tray_icon.h"
#include "platform/x11/x11_keymap.h"

namespace tovalo::qt {
namespace {

// Item icons at the 18 x 18 the core asks for; the style's small icons are 16.
class MenuStyle final : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) {
            return 18;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Text from other programs (window titles) is shown as it is: "&" would otherwise start a
// mnemonic and disappear.
QString actionText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Takes every action out of `menu`; its own actions go later, since one of them may be the
// sender of the signal this rebuild runs from. Submenus' actions belong to the submenus.
void empty(QMenu* menu) {
    const auto actions = menu->actions();
    for (QAction* action : actions) {
        menu->removeAction(action);
        if (action->parent() == menu) {
            action->deleteLater();
        }
    }
}

}  // namespace

QtStatusMenu::QtStatusMenu(std::shared_ptr<x11::Keymap> keymap, QObject* parent)
    : QObject(parent),
      style_(std::make_unique<MenuStyle>()),
      menu_(std::make_unique<QMenu>()),
      keymap_(std::move(keymap)) {
    menu_->setStyle(style_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        if (handlers_.menuWillOpen) {
            handlers_.menuWillOpen();
        }
    });
}

QtStatusMenu::~QtStatusMenu() {
    if (tray_) {
        tray_->hide();
        tray_->setContextMenu(nullptr);
    }
    tray_.reset();
    menu_.reset();
    submenus_.clear();
}

bool QtStatusMenu::isTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtStatusMenu::setImage(const StatusItemImage& image) {
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setContextMenu(menu_.get());
        // A left click opens the same menu as the context click. A click soon after the
        // previous one arrives as a double click: it opens the menu too.
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    const bool click = reason == QSystemTrayIcon::Trigger ||
                                       reason == QSystemTrayIcon::DoubleClick;
                    if (click && !menu_->isVisible()) {
                        popUp(QCursor::pos());
                    }
                });
    }
    tray_->setIcon(trayIconFor(image));
    tray_->setToolTip(image.accessibilityDescription.empty()
                          ? QStringLiteral("Tovalo")
                          : QString::fromStdString(image.accessibilityDescription));
}

void QtStatusMenu::setMenu(const StatusSubmenu& menu) {
    fill(menu_.get(), menu, "");
}

void QtStatusMenu::setVisible(bool visible) {
    if (!tray_) {
        setImage(StatusItemImage{});
    }
    if (visible && !isTrayAvailable() && !toldNoTray_) {
        toldNoTray_ = true;
        std::fprintf(stderr,
                     "tovalo: no system tray on this desktop; the status menu cannot show. "
                     "Launch tovalo again for the main window, or use `tovalo ctl`.\n");
        TOVALO_DEBUG_LOG("StatusMenu", "no system tray");
    }
    // Set even without a tray: Qt docks the icon when a tray host starts later.
    tray_->setVisible(visible);
}

void QtStatusMenu::setHandlers(Handlers handlers) {
    handlers_ = std::move(handlers);
}

void QtStatusMenu::popUp(const QPoint& position) {
    menu_->popup(position);
}

QMenu* QtStatusMenu::submenuAt(const std::string& path) {
    auto& menu = submenus_[path];
    if (!menu) {
        menu = std::make_unique<QMenu>();
        menu->setStyle(style_.get());
    }
    return menu.get();
}

bool QtStatusMenu::hasShapeOf(QMenu* menu, const StatusSubmenu& content,
                              const std::string& path) const {
    const auto actions = menu->actions();
    if (actions.size() != static_cast<qsizetype>(content.items.size())) {
        return false;
    }
    for (std::size_t i = 0; i < content.items.size(); ++i) {
        const auto& item = content.items[i];
        QAction* action = actions[static_cast<qsizetype>(i)];
        if ((item.kind == StatusMenuItem::Kind::separator) != action->isSeparator()) {
            return false;
        }
        const auto found = submenus_.find(path + "/" + item.title);
        QMenu* expected = item.submenu && found != submenus_.end() ? found->second.get() : nullptr;
        if (action->menu() != expected || (item.submenu && expected == nullptr)) {
            return false;
        }
    }
    return true;
}

QAction* QtStatusMenu::makeAction(QMenu* menu) {
    auto* action = new QAction(menu);
    // Shown only: the global grab runs the command, not a key press in the menu.
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
    connect(action, &QAction::triggered, this, [this, action] {
        const StatusMenuItemID id = action->data().toULongLong();
        if (id != 0 && handlers_.itemChosen) {
            handlers_.itemChosen(id);
        }
    });
    return action;
}

void QtStatusMenu::apply(QAction* action, const StatusMenuItem& item) const {
    action->setText(actionText(item.text()));
    action->setEnabled(item.enabled);
    action->setToolTip(QString::fromStdString(item.title));
    action->setData(QVariant::fromValue<qulonglong>(item.id));
    action->setIcon(item.image ? menuItemIcon(item.image, item.imageSize) : QIcon());
    action->setShortcut(menuShortcut(item.keyEquivalent, keymap_.get()));
}

void QtStatusMenu::fill(QMenu* menu, const StatusSubmenu& content, const std::string& path) {
    menu->setTitle(actionText(content.title));
    menu->setFont(QtTextMetrics::fontFor(content.font));
    menu->setMinimumWidth(static_cast<int>(std::ceil(content.minimumWidth)));
    // The same items in the same places (a pinned state or a title changed): updated in place,
    // so an open menu and its open submenu stay as they are.
    const bool inPlace = hasShapeOf(menu, content, path);
    if (!inPlace) {
        empty(menu);
    }
    const auto actions = menu->actions();
    for (std::size_t i = 0; i < content.items.size(); ++i) {
        const auto& item = content.items[i];
        if (item.kind == StatusMenuItem::Kind::separator) {
            if (!inPlace) {
                menu->addSeparator();
            }
            continue;
        }
        if (item.submenu) {
            const std::string subpath = path + "/" + item.title;
            QMenu* submenu = submenuAt(subpath);
            fill(submenu, *item.submenu, subpath);
            submenu->setTitle(actionText(item.title));
            submenu->menuAction()->setEnabled(item.enabled);
            if (!inPlace) {
                menu->addMenu(submenu);
            }
            continue;
        }
        QAction* action = inPlace ? actions[static_cast<qsizetype>(i)] : makeAction(menu);
        apply(action, item);
        if (!inPlace) {
            menu->addAction(action);
        }
    }
}

}  // namespace tovalo::qt
