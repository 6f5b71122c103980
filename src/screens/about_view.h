#pragma once

// The about screen: the program's name, one-line description, version and build, the update
// settings menu (only when the deployment names an update feed; otherwise a line saying that
// updates come from the package manager) and the footer links. The card mirrors the update
// settings when it is made and each time the menu opens. The front draws `state()` and
// forwards input. Made by the main window; main thread.

#include <memory>
#include <string>
#include <vector>

#include "base/notification_center.h"
#include "base/published.h"
#include "platform/bundle_info.h"
#include "platform/translator.h"
#include "platform/url_opener.h"
#include "screens/about_update_settings.h"
#include "screens/footer_link.h"
#include "telemetry/analytics_tracker.h"

namespace tovalo {

struct AboutViewState {
    std::string name;
    std::string subtitle;
    // "?" when the build does not say.
    std::string version;
    std::string build;
    // "Version <version>".
    std::string versionText;
    // Whether the "Updates" button and its menu exist (an update feed is configured).
    bool hasUpdateMenu = false;
    // Without a feed: where updates come from instead; empty otherwise.
    std::string updatesNote;
    bool showingUpdateMenu = false;
    bool autoCheckUpdates = false;
    bool autoInstallUpdates = false;
    std::string summaryText;
    std::vector<FooterLink> links;

    friend bool operator==(const AboutViewState&, const AboutViewState&) = default;
};

struct AboutViewTexts {
    std::string updates;
    std::string autoCheck;
    std::string autoDownload;
    std::string checkNow;
};

struct AboutViewLayout {
    static constexpr double kWidth = 520;
    static constexpr double kSpacing = 26;
    static constexpr double kCardMaxWidth = 460;
    static constexpr double kFooterHeight = 120;
    static constexpr double kIconSize = 90;
    static constexpr double kNameFontSize = 22;
    static constexpr double kSubtitleFontSize = 13;
    static constexpr double kVersionFontSize = 11;
    static constexpr double kMenuWidth = 280;
    static constexpr double kMenuSpacing = 16;
    static constexpr double kFooterSpacing = 18;
    static constexpr double kFooterFontSize = 12;
};

class AboutView {
  public:
    struct Dependencies {
        // Required.
        std::shared_ptr<const BundleInfo> bundleInfo;
        std::shared_ptr<AboutUpdateSettings> updates;
        std::shared_ptr<const Translator> translator;
        // Optional.
        std::shared_ptr<AnalyticsTracker> analytics;
        std::shared_ptr<UrlOpener> urlOpener;
        MakerLinks makerLinks;
        // Optional: carries the language announcement, on which the texts are renewed.
        std::shared_ptr<NotificationCenter> defaultCenter;
    };

    explicit AboutView(Dependencies dependencies);
    AboutView(const AboutView&) = delete;
    AboutView& operator=(const AboutView&) = delete;

    Published<AboutViewState>& state() { return state_; }
    const AboutViewTexts& texts() const { return texts_; }

    // Opens or closes the menu, reading the settings again; opening sends its event.
    void updatesButtonTapped();
    // A click outside closed the menu; no event.
    void updateMenuDismissed();
    void setAutoCheckUpdates(bool enabled);
    // Turning downloads on turns checks on too; off leaves checks as they are.
    void setAutoInstallUpdates(bool enabled);
    void checkNowTapped();
    void footerLinkTapped(const std::string& linkID);
    // The interface language changed.
    void refreshTexts();

  private:
    AboutViewState build() const;
    void track(const char* event, ValueMap properties = {}) const;

    const Dependencies deps_;
    AboutViewTexts texts_;
    Published<AboutViewState> state_;
    ObserverToken languageObserver_;
};

// The bundle's string under `key`, else "?".
std::string bundleString(const BundleInfo& bundleInfo, const char* key);

}  // namespace tovalo
