#pragma once

// One check against the update feed and one installation, each run to the end on the calling
// thread (they block on the network, so callers keep them off the main thread). The feed's
// newest complete item is compared with the running version; an installation downloads the
// package from an http(s) address only, refuses it unless its length and signature match the
// feed, and then hands it to the desktop's installer.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http_client.h"
#include "platform/package_installer.h"
#include "platform/package_signature_verifier.h"
#include "platform/update_feed.h"

namespace tovalo {

enum class UpdateFailure {
    feedUnreachable,  // no answer, or an error status
    feedMalformed,    // not a readable feed
    downloadFailed,   // the package could not be fetched, or its address is not http(s)
    wrongLength,      // the package's size differs from the feed's
    badSignature,     // the package's signature does not verify: it is refused
    installerFailed,  // the installer could not be started
};

struct UpdateCheckResult {
    enum class Kind { newVersion, upToDate, failed };
    Kind kind = Kind::failed;
    UpdateFeedItem item;                                     // newVersion: the item to install
    UpdateFailure failure = UpdateFailure::feedUnreachable;  // failed: why
};

class UpdateCheck {
  public:
    struct Parts {
        std::string feedUrl;
        std::string currentVersion;
        std::shared_ptr<HttpClient> http;
        std::shared_ptr<UpdateFeedParser> parser;
        std::shared_ptr<PackageSignatureVerifier> verifier;
        std::shared_ptr<PackageInstaller> installer;
    };

    explicit UpdateCheck(Parts parts);

    const std::string& currentVersion() const { return parts_.currentVersion; }

    UpdateCheckResult check() const;
    // Nothing when the installer took the package.
    std::optional<UpdateFailure> install(const UpdateFeedItem& item) const;

    // The name the package is stored under: the address's last path segment when it is a plain
    // file name, else a fixed one.
    static std::string packageFileName(std::string_view packageUrl);
    // An http or https address: the only ones fetched or offered as links.
    static bool isWebAddress(std::string_view url);

  private:
    Parts parts_;
};

}  // namespace tovalo
