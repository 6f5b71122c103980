#pragma once

// The permission screen the main window shows while a grant is missing: one item per grant with
// its state, what it is for, and, while it is missing, what is wrong and how to put it right;
// a note on XWayland when the display server is a Wayland compositor's; the footer links. It
// checks the grants when shown and every time the application becomes active (the user comes
// back after starting a window manager, say), never on a timer, and renews its texts when the
// interface language changes. The front draws `state()` and forwards the item buttons and the
// links. Made by the main window; main thread.

#include <memory>
#include <string>
#include <vector>

#include "base/dispatch_runtime.h"
#include "base/notification_center.h"
#include "base/published.h"
#include "base/subscription.h"
#include "platform/translator.h"
#include "platform/url_opener.h"
#include "screens/footer_link.h"
#include "screens/permission_manager.h"
#include "telemetry/analytics_tracker.h"

namespace tovalo {

struct PermissionItem {
    // A symbol name of the front's icon set: "display" or "pin".
    std::string icon;
    std::string title;
    bool granted = false;
    std::string description;
    // What is missing and how to get it; empty while granted.
    std::string guide;
    // "screen_recording" or "accessibility".
    std::string analyticsKey;
    // Empty while granted: a granted item has no button.
    std::string buttonTitle;

    friend bool operator==(const PermissionItem&, const PermissionItem&) = default;
};

struct PermissionViewState {
    std::string title;
    // Screen recording, then accessibility.
    std::vector<PermissionItem> items;
    std::string note;
    // What works in a Wayland session; empty on a plain X11 server.
    std::string sessionNote;
    std::vector<FooterLink> links;

    friend bool operator==(const PermissionViewState&, const PermissionViewState&) = default;
};

struct PermissionViewLayout {
    static constexpr double kSpacing = 32;
    static constexpr double kMaxWidth = 520;
    static constexpr double kIconFrame = 28;
    static constexpr double kFooterSpacing = 18;
    static constexpr double kFooterFontSize = 12;
};

class PermissionView : public std::enable_shared_from_this<PermissionView> {
  public:
    static constexpr const char* kScreenRecordingKey = "screen_recording";
    static constexpr const char* kAccessibilityKey = "accessibility";

    struct Dependencies {
        // Required.
        std::shared_ptr<PermissionManager> permissionManager;
        std::shared_ptr<const Translator> translator;
        // Carries "the application became active".
        std::shared_ptr<NotificationCenter> defaultCenter;
        // Optional: without them no events are sent / no link opens.
        std::shared_ptr<AnalyticsTracker> analytics;
        std::shared_ptr<UrlOpener> urlOpener;
        MakerLinks makerLinks;
    };

    // Observes activation on the main queue of `runtime`, holding the view weakly.
    static std::shared_ptr<PermissionView> create(Dependencies dependencies,
                                                  const DispatchRuntime& runtime);
    PermissionView(const PermissionView&) = delete;
    PermissionView& operator=(const PermissionView&) = delete;

    Published<PermissionViewState>& state() { return state_; }

    // The screen came up: the grants are read again.
    void shown();
    // The item's button: sends "Permissions - Open System Settings", then reads that grant again.
    void itemButtonTapped(const std::string& analyticsKey);
    // Sends "Permissions - Footer Link Tapped" and opens the link; unknown ids do nothing.
    void footerLinkTapped(const std::string& linkID);
    // Every text again; done by itself when the language is announced.
    void refreshTexts();

  private:
    explicit PermissionView(Dependencies dependencies);
    void publish();
    PermissionViewState build() const;
    // After each check: once a check finds both granted where the one before found one missing,
    // posts "requestSnapshotRefresh" so the windows screen the guide stood in for comes back.
    void afterCheck();

    const Dependencies deps_;
    Published<PermissionViewState> state_;
    std::vector<Subscription> subscriptions_;
    ObserverToken activeObserver_;
    ObserverToken languageObserver_;
    bool lastCheckFoundMissing_ = false;
};

}  // namespace tovalo
