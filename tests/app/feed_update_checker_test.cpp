/*
 * Tests the feed update checker with scripted HTTP, a fixed feed parser, a signature rule, a
 * recording installer and a recording presenter, all run on a manually drained runtime. An
 * interactive check shows one dialog for every outcome; a background check only posts a
 * notification when a newer version is offered. The dialog's Install action downloads the package,
 * checks its signature and length, and hands it to the installer. Release-notes links, overlapping
 * checks, a released checker and package file names are each tested separately.
 */
#include "app/feed_update_checker.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/manual_dispatch_runtime.h"

namespace tovalo {
namespace {

struct ScriptedHttp final : HttpClient {
    std::map<std::string, HttpResponse> responses;
    std::vector<std::string> requested;
    // Records each request as "METHOD url". An unscripted URL answers with status 0, an empty body
    // and the error "refused", the same response the "no answer" case scripts for the feed.
    HttpResponse perform(const HttpRequest& request) override {
        requested.push_back(request.method + " " + request.url);
        const auto found = responses.find(request.url);
        return found == responses.end() ? HttpResponse{0, "", "refused"} : found->second;
    }
};

// Reads the body as "version" lines; "garbage" is not a feed.
struct LineFeedParser final : UpdateFeedParser {
    std::vector<UpdateFeedItem> items;
    // Ignores the body except for the exact text "garbage" and returns the preset items whatever
    // the feed says.
    std::optional<std::vector<UpdateFeedItem>> parse(std::string_view text) const override {
        if (text == "garbage") {
            return std::nullopt;
        }
        return items;
    }
};

struct ExpectedSignature final : PackageSignatureVerifier {
    bool verify(std::string_view data, std::string_view signature) const override {
        // A signature matches only when it equals "sig:" followed by the data, so the scripted
        // package body "PACKAGE" verifies with "sig:PACKAGE".
        return signature == "sig:" + std::string(data);
    }
};

struct RecordingInstaller final : PackageInstaller {
    bool succeeds = true;
    std::vector<std::pair<std::string, std::string>> installed;
    // Records every handoff, even when it then reports failure, so a failing install still appears
    // in `installed`.
    bool install(std::string_view fileName, std::string_view bytes) override {
        installed.emplace_back(fileName, bytes);
        return succeeds;
    }
};

struct RecordingPresenter final : UpdatePresenter {
    std::vector<UpdateDialogContent> dialogs;
    std::vector<std::pair<std::string, std::string>> notifications;
    void showDialog(UpdateDialogContent content) override { dialogs.push_back(std::move(content)); }
    void postNotification(const std::string& title, const std::string& body) override {
        notifications.emplace_back(title, body);
    }
};

constexpr const char* kFeed = "https://updates.example/feed.xml";
constexpr const char* kPackage = "https://updates.example/tovalo_1.3.0_amd64.deb";

UpdateFeedItem item(std::string version, std::string notes = "https://updates.example/notes") {
    // The length 7 and signature "sig:PACKAGE" match the scripted package body, so an item built
    // with the defaults passes verification.
    return {.version = std::move(version),
            .title = "",
            .releaseNotesUrl = std::move(notes),
            .packageUrl = kPackage,
            .length = 7,
            .signature = "sig:PACKAGE"};
}

struct Fixture {
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<ScriptedHttp> http = std::make_shared<ScriptedHttp>();
    std::shared_ptr<LineFeedParser> parser = std::make_shared<LineFeedParser>();
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<FeedUpdateChecker> checker;

    // The running version is 1.2.0, and both the feed and the package URL are scripted.
    explicit Fixture(std::vector<UpdateFeedItem> items, HttpResponse feed = {200, "feed", ""}) {
        parser->items = std::move(items);
        http->responses[kFeed] = std::move(feed);
        http->responses[kPackage] = {200, "PACKAGE", ""};
        checker =
            FeedUpdateChecker::make(runtime,
                                    UpdateCheck({.feedUrl = kFeed,
                                                 .currentVersion = "1.2.0",
                                                 .http = http,
                                                 .parser = parser,
                                                 .verifier = std::make_shared<ExpectedSignature>(),
                                                 .installer = installer}),
                                    presenter, std::make_shared<EnglishTranslator>());
    }
};

TEST(FeedUpdateCheckerTest, InteractiveChecksAnswerEveryOutcomeSilentOnesOnlyANewVersion) {
    struct Case {
        const char* label;
        std::vector<UpdateFeedItem> items;
        HttpResponse feed;
        const char* interactiveMessage;  // the dialog's message
        bool silentNotifies;
    };
    // The highest version wins even when it is not first. A pre-release of 1.2.0 counts as not
    // newer. An empty feed is up to date. A parse failure, a 500 or no answer all show "Update
    // Error".
    const std::vector<Case> cases = {
        {"newer, not first in the feed",
         {item("1.1.0"), item("1.3.0"), item("1.2.5")},
         {200, "feed", ""},
         "A new version of Tovalo is available: 1.3.0",
         true},
        {"same", {item("1.2.0")}, {200, "feed", ""}, "You're up to date!", false},
        {"older", {item("1.0.0")}, {200, "feed", ""}, "You're up to date!", false},
        {"pre-release of the running one",
         {item("1.2.0-rc.1")},
         {200, "feed", ""},
         "You're up to date!",
         false},
        {"empty feed", {}, {200, "feed", ""}, "You're up to date!", false},
        {"malformed", {item("9.0")}, {200, "garbage", ""}, "Update Error", false},
        {"server error", {item("9.0")}, {500, "feed", ""}, "Update Error", false},
        {"no answer", {item("9.0")}, {0, "", "refused"}, "Update Error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Fixture interactive(c.items, c.feed);
        interactive.checker->checkForUpdates();
        // No dialog appears before the runtime is drained, so the check answers asynchronously.
        EXPECT_TRUE(interactive.presenter->dialogs.empty()) << "answers only after the work ran";
        interactive.runtime->runUntilIdle();
        ASSERT_EQ(interactive.presenter->dialogs.size(), 1u);
        EXPECT_EQ(interactive.presenter->dialogs[0].message, c.interactiveMessage);
        EXPECT_TRUE(interactive.presenter->notifications.empty());
        // A check alone fetches only the feed, never the package.
        EXPECT_EQ(interactive.http->requested,
                  std::vector<std::string>{std::string("GET ") + kFeed});

        Fixture silent(c.items, c.feed);
        silent.checker->checkForUpdatesInBackground();
        silent.runtime->runUntilIdle();
        EXPECT_TRUE(silent.presenter->dialogs.empty());
        EXPECT_EQ(silent.presenter->notifications.size(), c.silentNotifies ? 1u : 0u);
        // A background check finding a newer version only notifies; it neither shows a dialog nor
        // installs.
        EXPECT_TRUE(silent.installer->installed.empty()) << "a silent check never installs";
    }
}

TEST(FeedUpdateCheckerTest, InstallFromTheDialogHandsTheVerifiedPackageOverOrRefusesIt) {
    struct Case {
        const char* label;
        std::string signature;
        std::uint64_t length;
        std::string packageUrl;
        bool installerSucceeds;
        bool installed;
        const char* failureMessage;  // nullptr: no dialog after installing
    };
    // The "wrong length" case fails because 8 differs from the 7 bytes of "PACKAGE". A non-web
    // package URL fails with "Update Error" instead of the refusal message. When the installer
    // itself fails, the package was still handed over.
    const std::vector<Case> cases = {
        {"verified", "sig:PACKAGE", 7, kPackage, true, true, nullptr},
        {"bad signature", "sig:OTHER", 7, kPackage, true, false, "The update was refused"},
        {"wrong length", "sig:PACKAGE", 8, kPackage, true, false, "The update was refused"},
        {"not a web address", "sig:PACKAGE", 7, "file:///etc/passwd", true, false, "Update Error"},
        {"installer fails", "sig:PACKAGE", 7, kPackage, false, true, "Update Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto offered = item("1.3.0");
        offered.signature = c.signature;
        offered.length = c.length;
        offered.packageUrl = c.packageUrl;
        Fixture f({offered});
        // A `file:` response is scripted so that a fetch would succeed; the loop at the end shows
        // it was never requested.
        f.http->responses["file:///etc/passwd"] = {200, "PACKAGE", ""};
        f.installer->succeeds = c.installerSucceeds;
        f.checker->checkForUpdates();
        f.runtime->runUntilIdle();
        ASSERT_EQ(f.presenter->dialogs.size(), 1u);
        const auto& dialog = f.presenter->dialogs[0];
        EXPECT_EQ(dialog.actionText, "Install");
        ASSERT_TRUE(dialog.action);
        dialog.action();
        f.runtime->runUntilIdle();
        if (c.installed) {
            ASSERT_EQ(f.installer->installed.size(), 1u);
            // The installer receives the last path segment of the package URL as the file name,
            // with the exact downloaded bytes.
            EXPECT_EQ(f.installer->installed[0].first, "tovalo_1.3.0_amd64.deb");
            EXPECT_EQ(f.installer->installed[0].second, "PACKAGE");
        } else {
            EXPECT_TRUE(f.installer->installed.empty());
        }
        if (c.failureMessage) {
            ASSERT_EQ(f.presenter->dialogs.size(), 2u);
            EXPECT_EQ(f.presenter->dialogs[1].message, c.failureMessage);
        } else {
            // A successful install shows no second dialog.
            EXPECT_EQ(f.presenter->dialogs.size(), 1u);
        }
        for (const auto& request : f.http->requested) {
            EXPECT_EQ(request.find("file:"), std::string::npos) << request;
        }
    }
}

TEST(FeedUpdateCheckerTest, OffersOnlyWebPagesAsReleaseNotes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://updates.example/notes", true},
        {"HTTP://updates.example/notes", true},
        {"file:///home/user/.ssh/id_ed25519", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    // The scheme check ignores case, so "HTTP:" passes. A `file:` or `javascript:` URL, or an
    // empty one, leaves both the link and its text empty.
    for (const auto& [notes, offered] : cases) {
        SCOPED_TRACE(notes);
        // "2.0" is newer than 1.2.0, so each case gets an offer dialog with a possible link.
        Fixture f({item("2.0", notes)});
        f.checker->checkForUpdates();
        f.runtime->runUntilIdle();
        ASSERT_EQ(f.presenter->dialogs.size(), 1u);
        EXPECT_EQ(f.presenter->dialogs[0].linkUrl, offered ? notes : "");
        EXPECT_EQ(f.presenter->dialogs[0].linkText.empty(), !offered);
    }
}

TEST(FeedUpdateCheckerTest, ACheckAskedForWhileOneRunsIsDroppedAndAGoneCheckerStaysQuiet) {
    Fixture f({item("1.3.0")});
    // The background check and the second interactive check arrive while the first is running.
    // They are dropped, not queued: one request is made and one dialog shown.
    f.checker->checkForUpdates();
    f.checker->checkForUpdatesInBackground();
    f.checker->checkForUpdates();
    f.runtime->runUntilIdle();
    EXPECT_EQ(f.http->requested.size(), 1u);
    EXPECT_EQ(f.presenter->dialogs.size(), 1u);
    // Once answered, the next check runs again.
    f.checker->checkForUpdates();
    f.runtime->runUntilIdle();
    EXPECT_EQ(f.http->requested.size(), 2u);

    Fixture gone({item("1.3.0")});
    gone.checker->checkForUpdates();
    // Releasing the checker before its queued work runs means no dialog ever reaches the
    // presenter.
    gone.checker.reset();
    gone.runtime->runUntilIdle();
    EXPECT_TRUE(gone.presenter->dialogs.empty());
}

TEST(FeedUpdateCheckerTest, NamesThePackageAfterItsAddressOnlyWhenThatIsAPlainFileName) {
    // The query and fragment are removed before the last segment is taken, so the "a/b" inside the
    // query does not change the name. A segment of "..", a leading dot, an empty segment, no path,
    // an encoded slash, or a space or semicolon all fall back to "tovalo-update.deb".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://h.example/dl/tovalo_1.3.0_amd64.deb", "tovalo_1.3.0_amd64.deb"},
        {"https://h.example/dl/tovalo_1.3.0_amd64.deb?token=a/b#frag", "tovalo_1.3.0_amd64.deb"},
        {"https://h.example/dl/..", "tovalo-update.deb"},
        {"https://h.example/dl/.hidden", "tovalo-update.deb"},
        {"https://h.example/dl/", "tovalo-update.deb"},
        {"https://h.example", "tovalo-update.deb"},
        {"https://h.example/a%2F..%2Fb.deb", "tovalo-update.deb"},
        {"https://h.example/evil name;rm.deb", "tovalo-update.deb"},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(UpdateCheck::packageFileName(url), expected) << url;
    }
}

}  // namespace
}  // namespace tovalo
