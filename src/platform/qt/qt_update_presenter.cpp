/*
 * Shows the update check's message box and its tray notification. Each showDialog replaces any
 * open dialog. The box deletes itself when closed, and the QPointer then reads null, so neither
 * the next call nor the destructor deletes it a second time.
 */
#include "platform/qt/qt_update_presenter.h"

#include <QPushButton>
#include <utility>

namespace tovalo::qt {
namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

QtUpdatePresenter::QtUpdatePresenter(std::function<QSystemTrayIcon*()> tray)
    : tray_(std::move(tray)) {}

QtUpdatePresenter::~QtUpdatePresenter() {
    delete dialog_.data();
}

void QtUpdatePresenter::showDialog(UpdateDialogContent content) {
    // Deleting through the QPointer does nothing when the previous box has already closed and
    // deleted itself.
    delete dialog_.data();
    auto* box = new QMessageBox(QMessageBox::Information, fromUtf8(content.title),
                                fromUtf8(content.message));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // Feed texts are shown as text, never as markup; only the notes link is a link.
    QString detail = fromUtf8(content.detail).toHtmlEscaped();
    if (!content.linkUrl.empty()) {
        detail += QStringLiteral("<br><br><a href=\"%1\">%2</a>")
                      .arg(fromUtf8(content.linkUrl).toHtmlEscaped(),
                           fromUtf8(content.linkText).toHtmlEscaped());
    }
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("<p>%1</p>").arg(detail));
    if (!content.actionText.empty()) {
        auto* action = box->addButton(fromUtf8(content.actionText), QMessageBox::AcceptRole);
        // The action is moved into the lambda, so it lives as long as the button. An empty action
        // leaves the button only closing the box.
        QObject::connect(action, &QPushButton::clicked, [run = std::move(content.action)] {
            if (run) {
                run();
            }
        });
        box->setDefaultButton(action);
    }
    box->addButton(fromUtf8(content.closeText), QMessageBox::RejectRole);
    dialog_ = box;
    box->show();
    box->raise();
    box->activateWindow();
}

void QtUpdatePresenter::postNotification(const std::string& title, const std::string& body) {
    // With no provider, no tray icon, or a platform without tray messages, the notification is
    // dropped silently.
    auto* tray = tray_ ? tray_() : nullptr;
    if (tray && QSystemTrayIcon::supportsMessages()) {
        tray->showMessage(fromUtf8(title), fromUtf8(body), QSystemTrayIcon::Information);
    }
}

}  // namespace tovalo::qt
