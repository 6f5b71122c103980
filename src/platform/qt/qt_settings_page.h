#pragma once

// The main window's settings page: the "General" and "Shortcuts" inner tabs drawn from the
// settings screen's and the shortcuts tab's state, every control forwarding its input to them.
// Controls report only what the user does, so drawing a new state never echoes back.

#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/subscription.h"
#include "platform/translator.h"
#include "prefs/themed_look.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tovalo {
class GeneralSettingsView;
class ShortcutsSettingsTab;
struct GeneralSettingsState;
struct ShortcutsTabState;
}  // namespace tovalo

namespace tovalo::qt {

class QtApplicationChooser;
class QtCardSettingItem;
class QtRadioButton;
class QtPillButton;
class QtShortcutRecorder;
class QtTickedSlider;

class QtSettingsPage final : public QWidget {
    Q_OBJECT

  public:
    QtSettingsPage(std::shared_ptr<GeneralSettingsView> view,
                   std::shared_ptr<ShortcutsSettingsTab> shortcuts,
                   std::shared_ptr<const Translator> translator, QWidget* parent = nullptr);
    ~QtSettingsPage() override;

    // Draws the cards, radios and tabs in `look` (the palette drives everything else).
    void setLook(const ThemedLook& look);
    // Keeps `owned` (the watch that sets the look) as long as the page lives.
    void holdAlong(std::shared_ptr<void> owned) { held_.push_back(std::move(owned)); }

    // ---- For tests: the controls as drawn ----
    QtPillButton* tabButton(std::size_t index) const { return tabs_.at(index); }
    QStackedWidget* pages() const { return pages_; }
    QComboBox* themePicker() const { return theme_; }
    QCheckBox* launchAtLoginSwitch() const { return launchAtLogin_; }
    QCheckBox* showInTraySwitch() const { return showInTray_; }
    QButtonGroup* activationModes() const { return modes_; }
    QButtonGroup* buttonPositions() const { return positions_; }
    QtTickedSlider* opacitySlider() const { return opacity_; }
    QLabel* opacityLabel() const { return opacityText_; }
    QAbstractButton* manageButton() const { return manage_; }
    QComboBox* languagePicker() const { return language_; }
    // The excluded applications' tags, row by row (each tag's remove button).
    const std::vector<std::vector<QAbstractButton*>>& tagRows() const { return tagRows_; }
    QtApplicationChooser* chooser() const { return chooser_; }
    QtShortcutRecorder* recorder(std::size_t row) const { return shortcutRows_.at(row).recorder; }
    QLabel* shortcutMessage(std::size_t row) const { return shortcutRows_.at(row).message; }
    QWidget* shortcutRow(std::size_t row) const { return shortcutRows_.at(row).row; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct ShortcutRowWidgets {
        QWidget* row = nullptr;
        QLabel* label = nullptr;
        QLabel* caption = nullptr;
        QtShortcutRecorder* recorder = nullptr;
        QAbstractButton* clear = nullptr;
        QLabel* message = nullptr;
    };

    QWidget* buildGeneral();
    QWidget* buildShortcuts();
    void draw(const GeneralSettingsState& state);
    void drawTags(const GeneralSettingsState& state);
    void drawShortcuts(const ShortcutsTabState& state);
    void openChooser(const GeneralSettingsState& state);

    const std::shared_ptr<GeneralSettingsView> view_;
    const std::shared_ptr<ShortcutsSettingsTab> shortcuts_;
    const std::shared_ptr<const Translator> translator_;
    std::vector<QtPillButton*> tabs_;
    QStackedWidget* pages_ = nullptr;
    QWidget* scrollViewport_ = nullptr;
    QComboBox* theme_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QCheckBox* showInTray_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QButtonGroup* positions_ = nullptr;
    QtTickedSlider* opacity_ = nullptr;
    QLabel* opacityText_ = nullptr;
    QAbstractButton* manage_ = nullptr;
    QWidget* tagArea_ = nullptr;
    QVBoxLayout* tagLayout_ = nullptr;
    std::vector<std::vector<QAbstractButton*>> tagRows_;
    QComboBox* language_ = nullptr;
    QtApplicationChooser* chooser_ = nullptr;
    std::vector<ShortcutRowWidgets> shortcutRows_;
    std::vector<Subscription> subscriptions_;
    std::vector<QtCardSettingItem*> cards_;
    std::vector<QtRadioButton*> radios_;
    std::vector<std::shared_ptr<void>> held_;
};

}  // namespace tovalo::qt
