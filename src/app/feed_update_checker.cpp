/*
 * Runs update checks and installs off the main thread and turns their results into notifications
 * or dialogs. start and install each set busy_, post the blocking call of the shared UpdateCheck
 * to the private serial queue, then hop back to the main queue, where present or the install reply
 * clears busy_ and hands content to the presenter. Because both share busy_, a check or install
 * asked for while either is still unanswered is dropped. The main-queue replies hold the checker
 * only weakly, so they do nothing once it is gone.
 */
#include "app/feed_update_checker.h"

#include <utility>

namespace tovalo {

// The constructor is private, so make_shared cannot reach it; building through new here still
// leaves every instance owned by a shared_ptr, which weak_from_this in start, present and install
// needs in order to yield a pointer that can be locked.
std::shared_ptr<FeedUpdateChecker> FeedUpdateChecker::make(
    std::shared_ptr<DispatchRuntime> runtime, UpdateCheck check,
    std::shared_ptr<UpdatePresenter> presenter, std::shared_ptr<const Translator> translator) {
    return std::shared_ptr<FeedUpdateChecker>(new FeedUpdateChecker(
        std::move(runtime), std::move(check), std::move(presenter), std::move(translator)));
}

// work_ is made from runtime_, so runtime_ must stay declared before work_ for its initialiser to
// see a set value; the check goes into a shared const so queued work can keep it alive on its own.
FeedUpdateChecker::FeedUpdateChecker(std::shared_ptr<DispatchRuntime> runtime, UpdateCheck check,
                                     std::shared_ptr<UpdatePresenter> presenter,
                                     std::shared_ptr<const Translator> translator)
    : runtime_(std::move(runtime)),
      work_(runtime_->makeSerialQueue("tovalo.updates")),
      check_(std::make_shared<const UpdateCheck>(std::move(check))),
      presenter_(std::move(presenter)),
      translator_(std::move(translator)) {}

void FeedUpdateChecker::checkForUpdates() {
    start(true);
}

void FeedUpdateChecker::checkForUpdatesInBackground() {
    start(false);
}

// interactive decides which outcomes present shows: true comes from checkForUpdates, false from
// the background check.
void FeedUpdateChecker::start(bool interactive) {
    // While busy_ is set (a check or install whose answer has not reached the main queue), the
    // request is dropped and gets no reply at all.
    if (busy_) {
        return;
    }
    busy_ = true;
    // The work holds the check itself, so it may finish after this object is gone; only the
    // answer then has nobody to go to.
    work_->async(
        [check = check_, main = runtime_->mainQueue(), weak = weak_from_this(), interactive] {
            // Blocks on the private queue, never the main thread; the result is then moved into
            // the main-queue task so presentation and busy_ stay on the main thread.
            auto result = check->check();
            main->async([weak, interactive, result = std::move(result)] {
                if (const auto self = weak.lock()) {
                    self->present(interactive, result);
                }
            });
        });
}

void FeedUpdateChecker::present(bool interactive, const UpdateCheckResult& result) {
    // Cleared first, for every kind of result, so the dialog's Install action or the next check is
    // accepted straight away.
    busy_ = false;
    const auto& t = *translator_;
    const auto& current = check_->currentVersion();
    switch (result.kind) {
        case UpdateCheckResult::Kind::newVersion: {
            const auto& item = result.item;
            // A background check only posts a notification and offers no Install action; the text
            // sends the user to Check Now.
            if (!interactive) {
                presenter_->postNotification(
                    t.translate("UpdateChecker", "Update Available"),
                    //: %1 is the new version number.
                    fillPlaceholders(t.translate("UpdateChecker",
                                                 "Tovalo %1 is available. Choose Check Now in "
                                                 "About to install it."),
                                     {item.version}));
                return;
            }
            UpdateDialogContent content;
            content.title = t.translate("UpdateChecker", "Software Update");
            content.message = fillPlaceholders(
                //: %1 is the new version number.
                t.translate("UpdateChecker", "A new version of Tovalo is available: %1"),
                {item.version});
            content.detail = fillPlaceholders(
                //: %1 is the version running now.
                t.translate("UpdateChecker",
                            "You have %1. The package is checked before the system's package "
                            "installer opens it."),
                {current});
            // The feed is not signed: only a web page is offered as its notes.
            if (UpdateCheck::isWebAddress(item.releaseNotesUrl)) {
                content.linkText = t.translate("UpdateChecker", "Release Notes");
                content.linkUrl = item.releaseNotesUrl;
            }
            content.actionText = t.translate("UpdateChecker", "Install");
            // The action copies the item and holds the checker weakly, so an Install pressed after
            // the checker is released does nothing.
            content.action = [weak = weak_from_this(), item] {
                if (const auto self = weak.lock()) {
                    self->install(item);
                }
            };
            content.closeText = t.translate("UpdateChecker", "Later");
            presenter_->showDialog(std::move(content));
            return;
        }
        case UpdateCheckResult::Kind::upToDate:
            // A silent check that finds no newer version, or fails, shows nothing; only busy_ has
            // been cleared.
            if (interactive) {
                UpdateDialogContent content;
                content.title = t.translate("UpdateChecker", "Software Update");
                content.message = t.translate("UpdateChecker", "You're up to date!");
                content.detail = fillPlaceholders(
                    //: %1 is the version running now.
                    t.translate("UpdateChecker",
                                "Tovalo %1 is currently the newest version available."),
                    {current});
                content.closeText = t.translate("UpdateChecker", "OK");
                presenter_->showDialog(std::move(content));
            }
            return;
        case UpdateCheckResult::Kind::failed:
            if (interactive) {
                showFailure(result.failure);
            }
            return;
    }
}

void FeedUpdateChecker::showFailure(UpdateFailure failure) {
    const auto& t = *translator_;
    UpdateDialogContent content;
    content.title = t.translate("UpdateChecker", "Software Update");
    content.closeText = t.translate("UpdateChecker", "OK");
    // A package that does not match is refused; everything else could not be done.
    const bool refused =
        failure == UpdateFailure::wrongLength || failure == UpdateFailure::badSignature;
    content.message = refused ? t.translate("UpdateChecker", "The update was refused")
                              : t.translate("UpdateChecker", "Update Error");
    // wrongLength and badSignature share one detail text, matching the refused title chosen above;
    // every other failure gets Update Error with its own detail.
    switch (failure) {
        case UpdateFailure::feedUnreachable:
            content.detail = t.translate("UpdateChecker",
                                         "The update information could not be loaded. Check "
                                         "your connection and try again later.");
            break;
        case UpdateFailure::feedMalformed:
            content.detail =
                t.translate("UpdateChecker", "The update information could not be read.");
            break;
        case UpdateFailure::downloadFailed:
            content.detail = t.translate("UpdateChecker", "The update could not be downloaded.");
            break;
        case UpdateFailure::wrongLength:
        case UpdateFailure::badSignature:
            content.detail = t.translate("UpdateChecker",
                                         "The downloaded package does not match what the "
                                         "publisher signed, so it was not installed.");
            break;
        case UpdateFailure::installerFailed:
            content.detail =
                t.translate("UpdateChecker", "The system's package installer could not be opened.");
            break;
    }
    presenter_->showDialog(std::move(content));
}

// Called from the dialog's action; it shares busy_ with start, so a press while a check or another
// install is unanswered is ignored.
void FeedUpdateChecker::install(const UpdateFeedItem& item) {
    if (busy_) {
        return;
    }
    busy_ = true;
    work_->async([check = check_, main = runtime_->mainQueue(), weak = weak_from_this(), item] {
        // An empty result shows nothing; a failure is shown through showFailure, in the same
        // dialogs as a failed interactive check.
        const auto failure = check->install(item);
        main->async([weak, failure] {
            if (const auto self = weak.lock()) {
                // busy_ is cleared only while the checker exists; once it is released nothing is
                // left to clear.
                self->busy_ = false;
                if (failure) {
                    self->showFailure(*failure);
                }
            }
        });
    });
}

}  // namespace tovalo
