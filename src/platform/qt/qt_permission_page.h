#pragma once

// The permission guide the main window shows while a grant is missing: one item per grant with
// its mark, description and, while missing, what to do and a button; the notes and the footer
// links, drawn from the permission screen's state. `makePermissionPage` is what the windows
// page calls to show it.

#include <QWidget>
#include <memory>
#include <vector>

#include "base/subscription.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovalo {
class PermissionView;
struct PermissionViewState;
}  // namespace tovalo

namespace tovalo::qt {

class QtPermissionPage final : public QWidget {
    Q_OBJECT

  public:
    explicit QtPermissionPage(std::shared_ptr<PermissionView> view, QWidget* parent = nullptr);

    struct ItemWidgets {
        QLabel* title = nullptr;
        QLabel* mark = nullptr;
        QLabel* description = nullptr;
        QLabel* guide = nullptr;
        QPushButton* button = nullptr;
    };
    const std::vector<ItemWidgets>& items() const { return items_; }
    QLabel* sessionNote() const { return sessionNote_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void draw(const PermissionViewState& state);

    const std::shared_ptr<PermissionView> view_;
    QLabel* title_ = nullptr;
    QVBoxLayout* itemColumn_ = nullptr;
    std::vector<ItemWidgets> items_;
    QLabel* note_ = nullptr;
    QLabel* sessionNote_ = nullptr;
    QWidget* footer_ = nullptr;
    std::vector<QPushButton*> links_;
    std::vector<Subscription> subscriptions_;
};

QWidget* makePermissionPage(std::shared_ptr<PermissionView> view, QWidget* parent);

}  // namespace tovalo::qt
