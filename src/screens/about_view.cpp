/*
 * Builds the about screen's published state from the bundle, the translator and the update
 * settings, and turns taps into setting changes, analytics events and opened links. Each handler
 * copies the current state, edits the copy and sets it back, so each change is one publish. The
 * language announcement rebuilds texts and state but keeps whether the update menu is open.
 */
#include "screens/about_view.h"

#include <utility>

#include "prefs/notification_name.h"
#include "telemetry/analytics_event.h"

namespace tovalo {

namespace {

// The update menu's labels, kept apart from the state and renewed by refreshTexts.
AboutViewTexts makeTexts(const Translator& tr) {
    AboutViewTexts texts;
    texts.updates = tr.translate("AboutView", "Updates");
    texts.autoCheck = tr.translate("AboutView", "Automatically check for updates");
    texts.autoDownload = tr.translate("AboutView", "Automatically download updates");
    texts.checkNow = tr.translate("AboutView", "Check Now");
    return texts;
}

// The card's switches show the stored settings rather than the last tap, so each handler calls
// this after writing.
void mirrorSettings(AboutViewState& state, const AboutUpdateSettings& settings) {
    state.autoCheckUpdates = settings.automaticallyChecksForUpdates();
    state.autoInstallUpdates = settings.automaticallyDownloadsUpdates();
}

}  // namespace

std::string bundleString(const BundleInfo& bundleInfo, const char* key) {
    if (auto value = bundleInfo.infoValue(key)) {
        // An empty string counts as missing, so the screen shows "?" instead of a blank version.
        if (auto text = value->asString(); text && !text->empty()) {
            return *text;
        }
    }
    return "?";
}

// texts_ and state_ are declared after deps_, so they are initialised after it and can use the
// translator and bundle it holds.
AboutView::AboutView(Dependencies dependencies)
    : deps_(std::move(dependencies)), texts_(makeTexts(*deps_.translator)), state_(build()) {
    if (deps_.defaultCenter) {
        // Delivered within the post on this thread; the token goes with the view.
        languageObserver_ =
            deps_.defaultCenter->addObserver(NotificationName::languagePreferenceDidChange,
                                             [this](const Notification&) { refreshTexts(); });
    }
}

AboutViewState AboutView::build() const {
    const Translator& tr = *deps_.translator;
    AboutViewState state;
    state.name = "Tovalo";
    state.subtitle = tr.translate("AboutView", "Always keep any window on top");
    state.version = bundleString(*deps_.bundleInfo, BundleInfoKey::shortVersion);
    state.build = bundleString(*deps_.bundleInfo, BundleInfoKey::version);
    //: %1 is the version number, e.g. 1.2.0.
    state.versionText = fillPlaceholders(tr.translate("AboutView", "Version %1"), {state.version});
    // Without a checker there is no menu, and updatesButtonTapped returns at once.
    state.hasUpdateMenu = deps_.updates->hasUpdateFeed();
    if (!state.hasUpdateMenu) {
        state.updatesNote =
            tr.translate("AboutView", "Updates come with your system's package manager.");
    }
    mirrorSettings(state, *deps_.updates);
    state.summaryText =
        tr.translate("AboutView", "Tovalo mirrors the window you pick above all others, live.");
    state.links = footerLinks(deps_.makerLinks, tr);
    return state;
}

void AboutView::refreshTexts() {
    texts_ = makeTexts(*deps_.translator);
    auto next = build();
    // build always yields a closed menu, so the open flag is carried over from the old state.
    next.showingUpdateMenu = state_.get().showingUpdateMenu;
    state_.set(std::move(next));
}

void AboutView::track(const char* event, ValueMap properties) const {
    if (deps_.analytics) {
        deps_.analytics->track(event, properties);
    }
}

void AboutView::updatesButtonTapped() {
    auto state = state_.get();
    if (!state.hasUpdateMenu) {
        return;
    }
    // Settings are read again because they may have changed since the state was last built.
    mirrorSettings(state, *deps_.updates);
    if (!state.showingUpdateMenu) {
        track(AnalyticsEvent::aboutUpdateMenuOpened);
    }
    state.showingUpdateMenu = !state.showingUpdateMenu;
    state_.set(std::move(state));
}

void AboutView::updateMenuDismissed() {
    auto state = state_.get();
    if (state.showingUpdateMenu) {
        state.showingUpdateMenu = false;
        state_.set(std::move(state));
    }
}

void AboutView::setAutoCheckUpdates(bool enabled) {
    track(AnalyticsEvent::aboutAutoCheckToggled, {{"enabled", enabled}});
    deps_.updates->setAutomaticallyChecksForUpdates(enabled);
    auto state = state_.get();
    mirrorSettings(state, *deps_.updates);
    state_.set(std::move(state));
}

void AboutView::setAutoInstallUpdates(bool enabled) {
    track(AnalyticsEvent::aboutAutoInstallToggled, {{"enabled", enabled}});
    deps_.updates->setAutomaticallyDownloadsUpdates(enabled);
    // Turning downloads off leaves checks alone; turning them on forces checks on, as
    // configureUpdatePreferences also does.
    if (enabled) {
        deps_.updates->setAutomaticallyChecksForUpdates(true);
    }
    deps_.updates->setInstallUpdatesAutomatically(enabled);
    auto state = state_.get();
    mirrorSettings(state, *deps_.updates);
    state_.set(std::move(state));
}

void AboutView::checkNowTapped() {
    track(AnalyticsEvent::aboutCheckForUpdatesTapped);
    deps_.updates->checkForUpdates();
    // The menu closes after a manual check through the same path as a click outside, so no second
    // event is sent.
    updateMenuDismissed();
}

void AboutView::footerLinkTapped(const std::string& linkID) {
    // Only the first link with a matching id is tracked and opened. An unknown id does nothing,
    // and without an opener the tap is still tracked.
    for (const auto& link : state_.get().links) {
        if (link.id != linkID) {
            continue;
        }
        track(AnalyticsEvent::aboutFooterLinkTapped,
              {{"link_id", link.id}, {"destination", link.url}});
        if (deps_.urlOpener) {
            deps_.urlOpener->open(link.url);
        }
        return;
    }
}

}  // namespace tovalo
