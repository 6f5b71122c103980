/*
 * Returns the function that builds the main window's settings page. Each call makes a fresh
 * GeneralSettingsView from the root's ports, a ShortcutsSettingsTab only when the root has a
 * shortcut controller, then the page, and finally a ThemedLookWatch that passes each chosen look
 * to the page. The page keeps the watch alive through holdAlong. The returned function holds the
 * root by reference, so the root must outlive it and every call to it.
 */
#include "platform/qt/qt_settings_page_factory.h"

#include "app/shortcuts_settings_tab.h"
#include "platform/qt/qt_settings_page.h"
#include "prefs/themed_look_watch.h"
#include "screens/general_settings_view.h"

namespace tovalo::qt {

std::function<QWidget*(QWidget*)> settingsPageFactory(const CompositionRoot& root) {
    // Captures root by reference; nothing is read from it until the function is called.
    return [&root](QWidget* parent) -> QWidget* {
        const auto& ports = root.ports();
        auto view =
            GeneralSettingsView::create({.preferences = ports.preferences,
                                         .defaultCenter = ports.defaultCenter,
                                         .translator = ports.translator,
                                         .textMetrics = ports.textMetrics,
                                         .analytics = root.analytics(),
                                         .errorReporter = root.errorReporter(),
                                         .workspace = ports.workspace,
                                         .installedApplications = ports.installedApplications,
                                         .launchAtLogin = ports.launchAtLogin,
                                         .localizationManager = root.localization(),
                                         .appState = root.appState(),
                                         .operatingSystem = ports.operatingSystem,
                                         .permissions = ports.permissions},
                                        *ports.runtime);
        // Stays null without a shortcut controller, and the page then shows an empty shortcuts
        // tab.
        std::shared_ptr<ShortcutsSettingsTab> shortcuts;
        if (root.shortcutController()) {
            // The tab shares the view's permission manager, so the view must be created first.
            shortcuts =
                ShortcutsSettingsTab::create({.shortcuts = root.shortcutController(),
                                              .permissionManager = view->permissionManager(),
                                              .translator = ports.translator,
                                              .keyboardLayout = ports.keyboardLayout});
        }
        auto* page = new QtSettingsPage(view, shortcuts, ports.translator, parent);
        auto look =
            ThemedLookWatch::create({.store = ports.preferences,
                                     .defaultCenter = ports.defaultCenter,
                                     .runtime = ports.runtime,
                                     .themeManager = root.themeManager(),
                                     .operatingSystem = ports.operatingSystem},
                                    [page](const ThemedLook& chosen) { page->setLook(chosen); });
        // The look callback holds a raw page pointer; giving the page the watch ties the watch's
        // life to the page's.
        page->holdAlong(look);
        return page;
    };
}

}  // namespace tovalo::qt
