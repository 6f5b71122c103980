#pragma once

// The "Manage" chooser of the settings' excluded applications: a dialog listing the known
// applications (name and icon; our generic icon when the application has none), with a button
// that opens a file dialog on .desktop files for an application not in the list. It only
// reports the choice; the settings screen decides what it means.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "screens/installed_app_info.h"

class QListWidget;

namespace tovalo::qt {

class QtApplicationChooser final : public QDialog {
    Q_OBJECT

  public:
    struct Texts {
        QString title;
        QString browse;
    };
    QtApplicationChooser(const std::vector<InstalledAppInfo>& apps, const Texts& texts,
                         QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    // Accepts with the application at `row` of the list.
    void chooseRow(int row);

  signals:
    // An application of the list.
    void applicationChosen(const QString& bundleID);
    // A file picked in the file dialog.
    void fileChosen(const QString& path);

  private:
    QListWidget* list_ = nullptr;
};

// The application's own icon, else the theme's generic one, else ours.
QIcon applicationIcon(const InstalledAppInfo& app);

}  // namespace tovalo::qt
