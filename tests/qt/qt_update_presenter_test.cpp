// The update dialog as Qt draws it from the core's content: texts shown as text (a feed's
// markup never becomes markup), the notes link, the action button running the core's action,
// a later dialog replacing an open one, and a notification without a tray going nowhere.

#include "platform/qt/qt_update_presenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

namespace tovalo::qt {
namespace {

UpdateDialogContent offer(int* installs) {
    UpdateDialogContent content;
    content.title = "Software Update";
    content.message = "A new version of Tovalo is available: 1.3.0";
    content.detail = "You have <b>1.2.0</b> & more";
    content.linkText = "Release Notes";
    content.linkUrl = "https://updates.example/notes?a=1&b=\"2\"";
    content.actionText = "Install";
    content.action = [installs] { ++*installs; };
    content.closeText = "Later";
    return content;
}

std::vector<std::string> buttonTexts(const QMessageBox& box) {
    std::vector<std::string> texts;
    for (auto* button : box.buttons()) {
        texts.push_back(button->text().toStdString());
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(QtUpdatePresenterTest, ShowsTheOfferAsTextWithItsLinkAndRunsInstallFromItsButton) {
    int installs = 0;
    QtUpdatePresenter presenter(nullptr);
    presenter.showDialog(offer(&installs));
    auto* box = presenter.dialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Software Update");
    EXPECT_EQ(box->text(), "A new version of Tovalo is available: 1.3.0");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const auto detail = box->informativeText();
    EXPECT_TRUE(detail.contains("You have &lt;b&gt;1.2.0&lt;/b&gt; &amp; more"))
        << detail.toStdString();
    EXPECT_TRUE(detail.contains(
        "<a href=\"https://updates.example/notes?a=1&amp;b=&quot;2&quot;\">Release Notes</a>"))
        << detail.toStdString();
    EXPECT_EQ(buttonTexts(*box), (std::vector<std::string>{"Install", "Later"}));

    for (auto* button : box->buttons()) {
        if (button->text() == "Install") {
            button->click();
        }
    }
    EXPECT_EQ(installs, 1);
}

TEST(QtUpdatePresenterTest, ALaterDialogReplacesTheOpenOneAndPlainAnswersHaveNoLinkOrAction) {
    int installs = 0;
    QtUpdatePresenter presenter(nullptr);
    presenter.showDialog(offer(&installs));
    QPointer<QMessageBox> first = presenter.dialog();

    UpdateDialogContent upToDate;
    upToDate.title = "Software Update";
    upToDate.message = "You're up to date!";
    upToDate.detail = "Tovalo 1.2.0 is currently the newest version available.";
    upToDate.closeText = "OK";
    presenter.showDialog(std::move(upToDate));

    EXPECT_TRUE(first.isNull());
    ASSERT_NE(presenter.dialog(), nullptr);
    EXPECT_EQ(presenter.dialog()->text(), "You're up to date!");
    EXPECT_FALSE(presenter.dialog()->informativeText().contains("<a "));
    EXPECT_EQ(buttonTexts(*presenter.dialog()), std::vector<std::string>{"OK"});
    EXPECT_EQ(installs, 0);

    // Without a tray the notification has nowhere to go, and nothing breaks.
    presenter.postNotification("Update Available", "Tovalo 1.3.0 is available.");
}

}  // namespace
}  // namespace tovalo::qt
