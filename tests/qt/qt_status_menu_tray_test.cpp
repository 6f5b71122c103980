// The tray's menu as Qt draws it from the tree the core hands over: items in order with their
// states, window titles shown as they are ("&" is no mnemonic), the "✓" in the right-aligned
// column, shortcuts in Qt's native text, 18 x 18 application icons, choices reported by ID
// (also when the handler rebuilds the menu from inside the click), a refresh while the window
// list is open changing it in place, and the status item's pictures.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_menu_shortcut.h"
#include "platform/qt/qt_status_menu.h"
#include "platform/qt/qt_tray_icon.h"
#include "platform/x11/x11_icon_image.h"
#include "platform/x11/x11_keymap.h"
#include "qt_test_desktop.h"

namespace tovalo::qt {
namespace {

using testing::QtTestDesktop;

StatusMenuItem item(StatusMenuItemID id, std::string title, bool enabled = true) {
    StatusMenuItem result;
    result.id = id;
    result.title = std::move(title);
    result.enabled = enabled;
    return result;
}

StatusMenuItem separator() {
    StatusMenuItem result;
    result.kind = StatusMenuItem::Kind::separator;
    return result;
}

ImageRef redIcon() {
    return x11::X11IconImage::fromPixels(4, 4, std::vector<std::uint32_t>(16, 0xffff0000));
}

// The core's window list: a header, a separator and one item per window.
std::shared_ptr<StatusSubmenu> windowList(const std::vector<std::string>& shownTitles) {
    auto list = std::make_shared<StatusSubmenu>();
    list->title = "Window List";
    list->minimumWidth = 240;
    list->items.push_back(item(0, "Click a window below to Pin/Unpin", false));
    list->items.push_back(separator());
    StatusMenuItemID id = 100;
    for (const auto& shown : shownTitles) {
        auto window = item(id++, "full " + shown);
        window.shownTitle = shown;
        window.image = redIcon();
        window.imageSize = Size{18, 18};
        list->items.push_back(window);
    }
    return list;
}

StatusSubmenu statusMenu(const std::vector<std::string>& windows) {
    StatusSubmenu menu;
    auto show = item(1, "Show Main Window");
    show.keyEquivalent = {",", static_cast<ModifierFlags>(ModifierFlag::control), std::nullopt};
    menu.items.push_back(show);
    menu.items.push_back(separator());
    auto list = item(0, "Window List");
    list.submenu = windowList(windows);
    menu.items.push_back(list);
    menu.items.push_back(separator());
    auto select = item(2, "Select Window to Pin");
    select.keyEquivalent = {"\xEF\x9C\x88", ModifierFlag::control | ModifierFlag::shift,
                            std::nullopt};  // U+F708: F5
    menu.items.push_back(select);
    menu.items.push_back(item(3, "Unpin/Restore All Windows", false));
    menu.items.push_back(separator());
    menu.items.push_back(item(4, "Quit"));
    return menu;
}

std::vector<std::string> texts(const QMenu& menu) {
    std::vector<std::string> result;
    for (const QAction* action : menu.actions()) {
        result.push_back(action->isSeparator() ? "---" : action->text().toStdString());
    }
    return result;
}

class QtStatusMenuTest : public ::testing::Test {
  protected:
    QtStatusMenu tray_{nullptr};
};

TEST_F(QtStatusMenuTest, DrawsTheCoresTreeWithStatesTitlesShortcutsAndIcons) {
    tray_.setMenu(statusMenu({"Editor — a & b", "Terminal\t✓"}));

    const QMenu& menu = *tray_.menu();
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"Show Main Window", "---", "Window List",
                                                     "---", "Select Window to Pin",
                                                     "Unpin/Restore All Windows", "---", "Quit"}));
    const auto actions = menu.actions();
    EXPECT_FALSE(actions[5]->isEnabled());
    EXPECT_EQ(actions[0]->shortcut().toString(QKeySequence::NativeText), "Ctrl+,");
    EXPECT_EQ(actions[4]->shortcut().toString(QKeySequence::NativeText), "Ctrl+Shift+F5");
    EXPECT_TRUE(actions[7]->shortcut().isEmpty());

    QMenu* list = actions[2]->menu();
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->minimumWidth(), 240);
    // "&" doubled so it shows; after the tab: Qt's right-aligned column.
    EXPECT_EQ(texts(*list), (std::vector<std::string>{"Click a window below to Pin/Unpin", "---",
                                                      "Editor — a && b", "Terminal\t✓"}));
    const auto windows = list->actions();
    EXPECT_FALSE(windows[0]->isEnabled());
    EXPECT_EQ(windows[2]->toolTip(), "full Editor — a & b");
    const QPixmap icon = windows[2]->icon().pixmap(QSize(18, 18));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(18, 18));
    EXPECT_EQ(icon.toImage().pixelColor(9, 9), QColor(255, 0, 0));
}

TEST_F(QtStatusMenuTest, ReportsChoicesByIdEvenWhenTheHandlerRebuildsTheMenu) {
    std::vector<StatusMenuItemID> chosen;
    tray_.setHandlers({.menuWillOpen = {}, .itemChosen = [&](StatusMenuItemID id) {
                           chosen.push_back(id);
                           // Pinning from the list rebuilds it at once.
                           tray_.setMenu(statusMenu({"Editor\t✓"}));
                       }});
    tray_.setMenu(statusMenu({"Editor"}));
    QMenu* list = tray_.menu()->actions()[2]->menu();
    list->actions()[2]->trigger();
    // The disabled header and the disabled item report nothing.
    list->actions()[0]->trigger();
    tray_.menu()->actions()[5]->trigger();
    tray_.menu()->actions()[7]->trigger();
    EXPECT_EQ(chosen, (std::vector<StatusMenuItemID>{100, 4}));
    EXPECT_EQ(texts(*tray_.menu()->actions()[2]->menu()).back(), "Editor\t✓");
}

TEST_F(QtStatusMenuTest, RefreshWhileOpenChangesTheListInPlace) {
    if (!QtTestDesktop::session()) {
        GTEST_SKIP() << "menus open only on a display: " << QtTestDesktop::skipReason();
    }
    int opened = 0;
    tray_.setHandlers({.menuWillOpen =
                           [&] {
                               ++opened;
                               // What the core sets while opening is what opens.
                               tray_.setMenu(statusMenu({"Loading windows…"}));
                           },
                       .itemChosen = {}});
    tray_.setMenu(statusMenu({}));
    tray_.popUp(QPoint(100, 100));
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return tray_.menu()->isVisible(); }));
    EXPECT_EQ(opened, 1);
    QMenu* list = tray_.menu()->actions()[2]->menu();
    EXPECT_EQ(texts(*list).back(), "Loading windows…");
    list->popup(QPoint(300, 100));
    ASSERT_TRUE(QtTestDesktop::pumpUntil([&] { return list->isVisible(); }));

    // The refresh arrives: more items, then a pinned mark; the open list is the same menu.
    tray_.setMenu(statusMenu({"Editor", "Terminal"}));
    EXPECT_EQ(tray_.menu()->actions()[2]->menu(), list);
    tray_.setMenu(statusMenu({"Editor", "Terminal\t✓"}));
    EXPECT_EQ(tray_.menu()->actions()[2]->menu(), list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(tray_.menu()->isVisible());
    EXPECT_EQ(texts(*list).back(), "Terminal\t✓");
    EXPECT_EQ(opened, 1);
    list->hide();
    tray_.menu()->hide();
}

TEST(QtMenuShortcutTest, RecordedCombinationsShowWhatTheirKeysAreOnTheCurrentLayout) {
    if (!QtTestDesktop::session()) {
        GTEST_SKIP() << QtTestDesktop::skipReason();
    }
    Error error;
    auto connection = x11::Connection::open(QtTestDesktop::session()->displayName(), &error);
    ASSERT_TRUE(connection) << error.description;
    auto keymap = x11::Keymap::load(connection, &error);
    ASSERT_TRUE(keymap) << error.description;
    const auto recorded = [](KeyCode key, ModifierFlags modifiers) {
        return MenuKeyEquivalent{"", 0, KeyCombination{key, modifiers}};
    };
    struct Case {
        MenuKeyEquivalent equivalent;
        const char* shown;
    };
    const Case cases[] = {
        {recorded(keymap->keyCodeOf(XKB_KEY_F5), ModifierFlag::control | ModifierFlag::shift),
         "Ctrl+Shift+F5"},
        {recorded(keymap->keyCodeOf(XKB_KEY_a), ModifierFlag::alt | ModifierFlag::super),
         "Meta+Alt+A"},
        {recorded(keymap->keyCodeOf(XKB_KEY_Page_Up),
                  static_cast<ModifierFlags>(ModifierFlag::control)),
         "Ctrl+PgUp"},
        {{"q", static_cast<ModifierFlags>(ModifierFlag::control), std::nullopt}, "Ctrl+Q"},
        {{"", 0, std::nullopt}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuShortcut(c.equivalent, keymap.get())
                      .toString(QKeySequence::NativeText)
                      .toStdString(),
                  c.shown);
    }
    // Without a keymap a recorded key cannot be named.
    EXPECT_TRUE(menuShortcut(cases[0].equivalent, nullptr).isEmpty());
}

TEST_F(QtStatusMenuTest, StatusItemPictures) {
    // The program's own icon is built in.
    const QImage own = programIcon().pixmap(QSize(64, 64)).toImage();
    ASSERT_FALSE(own.isNull());
    EXPECT_GT(own.pixelColor(8, 32).blue(), 200) << "the blue square";

    // In the tray the program shows its symbolic icon: a grey pin on a transparent ground,
    // built in, so it exists whatever theme is installed.
    const QImage symbolic = programSymbolicIcon().pixmap(QSize(64, 64)).toImage();
    ASSERT_FALSE(symbolic.isNull());
    EXPECT_EQ(symbolic.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(symbolic.pixelColor(32, 8).alpha(), 255) << "the pin's head";
    EXPECT_EQ(symbolic.pixelColor(32, 8).red(), symbolic.pixelColor(32, 8).blue()) << "grey";
    // A theme without the named symbol, and the program's-icon kind, both show it.
    StatusItemImage symbol;
    symbol.kind = StatusItemImage::Kind::symbol;
    symbol.symbolName = "rectangle.on.rectangle.dashed";
    StatusItemImage application;
    application.kind = StatusItemImage::Kind::applicationIcon;
    for (const auto& image : {symbol, application}) {
        EXPECT_EQ(trayIconFor(image).pixmap(QSize(64, 64)).toImage(), symbolic);
    }

    // The drawn fallback: white strokes of the two rectangles on a transparent ground.
    const QImage drawn = drawnStatusIcon(1.0).pixmap(QSize(18, 18)).toImage();
    ASSERT_EQ(drawn.size(), QSize(18, 18));
    EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0);
    // The outer rectangle's left edge at x = 2.5, halfway down.
    EXPECT_GT(drawn.pixelColor(2, 9).alpha(), 100);
    EXPECT_EQ(drawn.pixelColor(2, 9).red(), 255);
}

TEST_F(QtStatusMenuTest, WithoutATrayHostThereIsNoTray) {
    if (!QtTestDesktop::session()) {
        GTEST_SKIP() << QtTestDesktop::skipReason();
    }
    // The test desktop runs openbox and no tray host: one line says so, however often the item
    // is shown.
    EXPECT_FALSE(tray_.isTrayAvailable());
    tray_.setImage(StatusItemImage{});
    ::testing::internal::CaptureStderr();
    tray_.setVisible(true);
    tray_.setVisible(false);
    tray_.setVisible(true);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = "tovalo: no system tray on this desktop";
    EXPECT_EQ(said.find(line), 0U) << said;
    EXPECT_EQ(said.find(line, 1), std::string::npos) << said;
    ASSERT_NE(tray_.trayIcon(), nullptr);
    EXPECT_FALSE(tray_.trayIcon()->icon().isNull());
}

}  // namespace
}  // namespace tovalo::qt
