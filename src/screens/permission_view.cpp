/*
 * Builds the permission screen's state from the manager's flags and the translator, and
 * republishes it whenever a flag, the language or activation may change it. create subscribes to
 * all three manager flags and, if a notification center is given, to language changes (delivered
 * within the post) and to activation on the main queue, each holding the view weakly. Every check,
 * whether from showing, activation or an item button, goes through afterCheck, which remembers
 * whether the last check found a grant missing. publish compares the rebuilt state with the
 * current one, so unchanged texts send nothing.
 */
#include "screens/permission_view.h"

#include <utility>

#include "platform/system_notifications.h"
#include "prefs/notification_name.h"
#include "telemetry/analytics_event.h"

namespace tovalo {

std::shared_ptr<PermissionView> PermissionView::create(Dependencies dependencies,
                                                       const DispatchRuntime& runtime) {
    // Uses new because the constructor is private; the constructor already builds the initial
    // state, so the front sees a complete state before any flag changes.
    std::shared_ptr<PermissionView> view(new PermissionView(std::move(dependencies)));
    std::weak_ptr<PermissionView> weak = view;
    auto& manager = *view->deps_.permissionManager;
    // The XWayland flag is included because it decides whether sessionNote is filled.
    for (Published<bool>* flag : {&manager.screenRecordingPermission(),
                                  &manager.accessibilityPermission(), &manager.xwaylandServer()}) {
        view->subscriptions_.push_back(flag->subscribe([weak](const bool&) {
            if (auto strong = weak.lock()) {
                strong->publish();
            }
        }));
    }
    // Without a notification center the view never reacts to language or activation, and
    // afterCheck posts nothing.
    if (view->deps_.defaultCenter) {
        // Within the post, so the texts change with the rest of the interface.
        view->languageObserver_ = view->deps_.defaultCenter->addObserver(
            NotificationName::languagePreferenceDidChange, [weak](const Notification&) {
                if (auto strong = weak.lock()) {
                    strong->publish();
                }
            });
        view->activeObserver_ = view->deps_.defaultCenter->addObserver(
            SystemNotification::applicationDidBecomeActive, runtime.mainQueue(),
            [weak](const Notification&) {
                if (auto strong = weak.lock()) {
                    // The check republishes through the flag subscriptions when a value changed;
                    // afterCheck then decides about the refresh request.
                    strong->deps_.permissionManager->checkPermissions();
                    strong->afterCheck();
                }
            });
    }
    return view;
}

PermissionView::PermissionView(Dependencies dependencies)
    : deps_(std::move(dependencies)), state_(build()) {}

void PermissionView::shown() {
    deps_.permissionManager->checkPermissions();
    afterCheck();
}

// Example: a check finds accessibility missing and sets the flag true; the next check finds both
// granted and posts requestSnapshotRefresh once. The first check never posts, since the flag
// starts false.
void PermissionView::afterCheck() {
    const bool granted = deps_.permissionManager->hasBothPermissions();
    // What the guide stood in for can show now: the windows screen checks again and loads.
    if (granted && lastCheckFoundMissing_ && deps_.defaultCenter) {
        deps_.defaultCenter->post(NotificationName::requestSnapshotRefresh);
    }
    lastCheckFoundMissing_ = !granted;
}

void PermissionView::refreshTexts() {
    publish();
}

void PermissionView::publish() {
    auto next = build();
    // Only a differing state is set, so a repeated language announcement or an unchanged rebuild
    // notifies nobody.
    if (!(next == state_.get())) {
        state_.set(std::move(next));
    }
}

PermissionViewState PermissionView::build() const {
    const Translator& tr = *deps_.translator;
    const auto& manager = *deps_.permissionManager;
    PermissionViewState state;
    state.title = tr.translate("PermissionView", "App Permissions");

    PermissionItem screen;
    screen.icon = "display";
    screen.title = tr.translate("PermissionView", "Screen Recording");
    screen.granted = manager.hasScreenRecordingPermission();
    screen.description = tr.translate(
        "PermissionView",
        "Used to show live previews and keep windows on top. Tovalo processes everything "
        "locally on your computer. Nothing is ever uploaded.");
    screen.analyticsKey = kScreenRecordingKey;
    // Guide and button text are filled only while the grant is missing, which is what leaves a
    // granted item without a button.
    if (!screen.granted) {
        //: X11 terms: Composite, Damage and RENDER are the X server's extension names.
        screen.guide = tr.translate(
            "PermissionView",
            "The X server does not offer the Composite, Damage and RENDER extensions that live "
            "pictures of windows need. Start Tovalo in a desktop session whose X server offers "
            "them, as Xorg and Xwayland do.");
        screen.buttonTitle = tr.translate("PermissionView", "Check Again");
    }

    PermissionItem accessibility;
    accessibility.icon = "pin";
    accessibility.title = tr.translate("PermissionView", "Accessibility");
    accessibility.granted = manager.hasAccessibilityPermission();
    accessibility.description = tr.translate(
        "PermissionView",
        "Lets Tovalo control and manage windows for pinning. Permissions are used only on your "
        "computer and never leave it.");
    accessibility.analyticsKey = kAccessibilityKey;
    if (!accessibility.granted) {
        //: EWMH is the standard name of the window-manager hints; keep it.
        accessibility.guide = tr.translate(
            "PermissionView",
            "No window manager that follows the EWMH standard is running, so Tovalo cannot "
            "follow, raise or list windows. Start one (Openbox, Xfwm4, KWin or Mutter, for "
            "example), then come back to this window.");
        accessibility.buttonTitle = tr.translate("PermissionView", "Check Again");
    }
    state.items = {std::move(screen), std::move(accessibility)};

    state.note = tr.translate(
        "PermissionView",
        "Once both are in place, come back to this window: Tovalo checks again by itself.");
    if (manager.isXWaylandServer()) {
        state.sessionNote = tr.translate(
            "PermissionView",
            "This is a Wayland session. Tovalo sees and pins only windows of X11 applications "
            "(run through Xwayland); windows of native Wayland applications are not listed, and "
            "global shortcuts work only while an X11 window is in front.");
    }
    state.links = footerLinks(deps_.makerLinks, tr);
    return state;
}

void PermissionView::itemButtonTapped(const std::string& analyticsKey) {
    // Keys other than the two item keys are ignored before any event is sent.
    const bool isScreen = analyticsKey == kScreenRecordingKey;
    if (!isScreen && analyticsKey != kAccessibilityKey) {
        return;
    }
    if (deps_.analytics) {
        deps_.analytics->track(AnalyticsEvent::permissionsOpenSystemSettings,
                               {{"permission", analyticsKey}});
    }
    // Both calls only read the port again; afterCheck follows, so a pair that is now complete
    // triggers the refresh request.
    if (isScreen) {
        deps_.permissionManager->requestScreenRecording();
    } else {
        deps_.permissionManager->openAccessibilitySettings();
    }
    afterCheck();
}

void PermissionView::footerLinkTapped(const std::string& linkID) {
    // Searches the published links, so only ids currently shown can match; the first match is
    // tracked and opened, and then the loop stops.
    const auto links = state_.get().links;
    for (const auto& link : links) {
        if (link.id != linkID) {
            continue;
        }
        if (deps_.analytics) {
            deps_.analytics->track(AnalyticsEvent::permissionsFooterLinkTapped,
                                   {{"link_id", link.id}, {"destination", link.url}});
        }
        if (deps_.urlOpener) {
            deps_.urlOpener->open(link.url);
        }
        return;
    }
}

}  // namespace tovalo
