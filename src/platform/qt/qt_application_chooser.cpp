/*
 * A dialog listing applications by icon and name, with each item's bundle identifier stored under
 * a custom data role. Activating a row or pressing OK emits applicationChosen with that identifier
 * and accepts. The browse button emits fileChosen with a picked .desktop path and accepts. Cancel
 * rejects without emitting either signal.
 */
#include "platform/qt/qt_application_chooser.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/qt_menu_item_icon.h"

namespace tovalo::qt {

namespace {
// The role past Qt::UserRole, so the identifier does not collide with the item's display or icon
// roles.
constexpr int kBundleIDRole = Qt::UserRole + 1;
constexpr double kIconSize = 24;
}  // namespace

QIcon applicationIcon(const InstalledAppInfo& app) {
    if (app.icon) {
        // An icon that cannot be built falls through to the generic ones.
        QIcon icon = menuItemIcon(app.icon, Size{kIconSize, kIconSize});
        if (!icon.isNull()) {
            return icon;
        }
    }
    // The theme's generic executable icon, or the bundled icon when the theme has none.
    return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                            QIcon(QStringLiteral(":/icons/tovalo.png")));
}

QtApplicationChooser::QtApplicationChooser(const std::vector<InstalledAppInfo>& apps,
                                           const Texts& texts, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(texts.title);
    resize(360, 420);
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setIconSize(QSize(static_cast<int>(kIconSize), static_cast<int>(kIconSize)));
    for (const auto& app : apps) {
        auto* item = new QListWidgetItem(applicationIcon(app), QString::fromStdString(app.name));
        item->setData(kBundleIDRole, QString::fromStdString(app.bundleIdentifier));
        list_->addItem(item);
    }
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* browse = buttons->addButton(texts.browse, QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);

    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { chooseRow(list_->row(item)); });
    // With no current row, currentRow() is -1, item() returns null and the dialog stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { chooseRow(list_->currentRow()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, windowTitle(),
                                                          QStringLiteral("/usr/share/applications"),
                                                          QStringLiteral("*.desktop"));
        // An empty path means the file dialog was cancelled; the chooser stays open.
        if (!path.isEmpty()) {
            emit fileChosen(path);
            accept();
        }
    });
}

void QtApplicationChooser::chooseRow(int row) {
    auto* item = list_->item(row);
    if (item == nullptr) {
        return;
    }
    // The signal is emitted before accept(), so listeners get the choice before exec() returns.
    emit applicationChosen(item->data(kBundleIDRole).toString());
    accept();
}

}  // namespace tovalo::qt
