// The desktop-entry watch on a private desktop: whatever kind of managed window the program shows
// (a dialog, a message box, a plain top-level) carries _KDE_NET_WM_DESKTOP_FILE with the
// program's entry once it is shown; a menu-like window that bypasses the window manager does not.

#include "platform/qt/qt_desktop_file_watch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "qt_test_desktop.h"

namespace tovalo::qt {
namespace {

using namespace std::chrono_literals;
using testing::QtTestDesktop;

// Each test opens its own X connection to the test desktop's display, gives the application the
// desktop file name the tests expect, and installs the watch as an application-wide event filter.
// Every widget the test shows therefore passes its events through the watch. Reads go through the
// same connection.
class QtDesktopFileWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a test desktop session there is no display to query, so the test is skipped with
        // the desktop's reason instead of failing.
        if (!QtTestDesktop::session()) {
            GTEST_SKIP() << QtTestDesktop::skipReason();
        }
        Error error;
        connection_ = x11::Connection::open(QtTestDesktop::session()->displayName(), &error);
        ASSERT_TRUE(connection_) << error.description;
        // The name in force before the test is kept so TearDown can put it back; both tests expect
        // exactly the name set on the next line.
        previousName_ = QGuiApplication::desktopFileName();
        QGuiApplication::setDesktopFileName("com.tovalohq.tovalo");
        watch_ = std::make_unique<QtDesktopFileWatch>(connection_);
        // Installed on qApp rather than on one widget, so windows created later in the test are
        // seen too.
        qApp->installEventFilter(watch_.get());
    }

    void TearDown() override {
        // The watch goes first, then the name is restored, undoing SetUp in reverse order.
        watch_.reset();
        QGuiApplication::setDesktopFileName(previousName_);
    }

    // The window's _KDE_NET_WM_DESKTOP_FILE; absent when it has none.
    std::optional<std::string> declaredEntry(const QWidget& widget) {
        auto* c = connection_->get();
        // Reads up to 64 32-bit units of the property, with any type accepted and without deleting
        // it; the Reply wrapper owns the returned reply.
        x11::Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, static_cast<xcb_window_t>(widget.winId()),
                             connection_->atom("_KDE_NET_WM_DESKTOP_FILE"), XCB_ATOM_ANY, 0, 64),
            nullptr));
        // A failed request and an absent property (type NONE) both count as "no entry"; an empty
        // property gives an empty string.
        if (!value || value->type == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        // The value is copied by its byte length, so no terminating zero is assumed.
        return std::string(static_cast<const char*>(xcb_get_property_value(value.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(value.get())));
    }

    std::shared_ptr<x11::Connection> connection_;
    std::unique_ptr<QtDesktopFileWatch> watch_;
    QString previousName_;
};

TEST_F(QtDesktopFileWatchTest, ManagedWindowsOfEveryKindNameTheEntryOnceShown) {
    QDialog dialog;
    dialog.setWindowTitle("chooser");
    QMessageBox box(QMessageBox::Information, "Software Update", "You're up to date!");
    QWidget plain;
    plain.resize(120, 80);
    // All three are shown before any polling, so a single wait covers them.
    QWidget* windows[] = {&dialog, &box, &plain};
    for (QWidget* window : windows) {
        window->show();
    }
    std::optional<std::string> dialogEntry;
    std::optional<std::string> boxEntry;
    std::optional<std::string> plainEntry;
    // Each pass re-reads all three windows and keeps the latest readings, so on a timeout the
    // checks below still report what was seen; it stops as soon as all three are present.
    EXPECT_TRUE(QtTestDesktop::pumpUntil(
        [&] {
            dialogEntry = declaredEntry(dialog);
            boxEntry = declaredEntry(box);
            plainEntry = declaredEntry(plain);
            return dialogEntry && boxEntry && plainEntry;
        },
        5s));
    EXPECT_EQ(dialogEntry, "com.tovalohq.tovalo");
    EXPECT_EQ(boxEntry, "com.tovalohq.tovalo");
    EXPECT_EQ(plainEntry, "com.tovalohq.tovalo");
    for (QWidget* window : windows) {
        window->hide();
    }
}

TEST_F(QtDesktopFileWatchTest, WindowsThatBypassTheWindowManagerAreLeftAlone) {
    QMenu menu;
    menu.addAction("Pin");
    // Like the menu's popup, this window is one the window manager does not manage.
    QWidget overlay(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    overlay.resize(100, 100);
    menu.popup(QPoint(10, 10));
    overlay.show();
    // A managed window shown after them is declared: once it is, they were seen long before.
    QDialog marker;
    marker.show();
    EXPECT_TRUE(QtTestDesktop::pumpUntil([&] { return declaredEntry(marker).has_value(); }, 5s));
    // Read once with no pumping: absence cannot be waited for, so the marker's declaration above
    // stands in for "enough time has passed".
    EXPECT_EQ(declaredEntry(menu), std::nullopt);
    EXPECT_EQ(declaredEntry(overlay), std::nullopt);
    menu.hide();
    overlay.hide();
    marker.hide();
}

}  // namespace
}  // namespace tovalo::qt
