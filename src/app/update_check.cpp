/*
 * Runs the feed check and the package installation over the injected parts. check fetches the feed
 * with a 30-second timeout and parses it. It then picks the item with the highest version and
 * reports it only when that version beats the running one. install validates the address and
 * announced size, then fetches with a capped buffer. It requires the exact length and a verifying
 * signature before passing the bytes to the installer under a sanitised file name. Each stage
 * returns its own UpdateFailure.
 */
#include "app/update_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "app/version_order.h"

namespace tovalo {
namespace {

// Used by packageFileName whenever the URL's last path segment is empty or not a plain file name.
constexpr std::string_view kFallbackPackageName = "tovalo-update.deb";
// No package of ours comes near this; a feed announcing more is not believed.
constexpr std::uint64_t kMaxPackageBytes = 1024ull * 1024 * 1024;

HttpRequest get(std::string url, Duration timeout) {
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

UpdateCheckResult failed(UpdateFailure failure) {
    UpdateCheckResult result;
    result.kind = UpdateCheckResult::Kind::failed;
    result.failure = failure;
    return result;
}

}  // namespace

UpdateCheck::UpdateCheck(Parts parts) : parts_(std::move(parts)) {}

UpdateCheckResult UpdateCheck::check() const {
    const auto response = parts_.http->perform(get(parts_.feedUrl, seconds(30)));
    if (!response.isSuccess()) {
        return failed(UpdateFailure::feedUnreachable);
    }
    const auto items = parts_.parser->parse(response.body);
    // Only a parser returning nothing counts as malformed. An empty item list falls through to
    // upToDate.
    if (!items) {
        return failed(UpdateFailure::feedMalformed);
    }
    // The newest, wherever it stands in the feed.
    const UpdateFeedItem* newest = nullptr;
    for (const auto& item : *items) {
        // Only a strictly greater version replaces the current pick, so among equal versions the
        // earliest item is kept.
        if (!newest || compareVersions(item.version, newest->version) > 0) {
            newest = &item;
        }
    }
    // newest is null only for an empty feed. An item equal to the running version counts as up to
    // date.
    if (newest && compareVersions(newest->version, parts_.currentVersion) > 0) {
        UpdateCheckResult result;
        result.kind = UpdateCheckResult::Kind::newVersion;
        result.item = *newest;
        return result;
    }
    UpdateCheckResult result;
    result.kind = UpdateCheckResult::Kind::upToDate;
    return result;
}

std::optional<UpdateFailure> UpdateCheck::install(const UpdateFeedItem& item) const {
    if (!isWebAddress(item.packageUrl)) {
        return UpdateFailure::downloadFailed;
    }
    // Checked before fetching, so the cap below is at most 1073741825 bytes and an inflated
    // announcement never becomes a buffer size.
    if (item.length > kMaxPackageBytes) {
        return UpdateFailure::downloadFailed;
    }
    auto request = get(item.packageUrl, seconds(600));
    // One byte more than announced still arrives, so a longer package reads as the wrong length;
    // anything beyond is not buffered.
    request.maxResponseBytes = static_cast<std::size_t>(item.length) + 1;
    const auto response = parts_.http->perform(request);
    if (!response.isSuccess()) {
        return UpdateFailure::downloadFailed;
    }
    // A feed announcing 5000 bytes sets the cap to 5001. A 5001-byte or 4999-byte body then fails
    // here instead of reaching verification.
    if (response.body.size() != item.length) {
        return UpdateFailure::wrongLength;
    }
    // Verification runs only on bytes of the announced length, and the installer only ever
    // receives verified bytes.
    if (!parts_.verifier->verify(response.body, item.signature)) {
        return UpdateFailure::badSignature;
    }
    if (!parts_.installer->install(packageFileName(item.packageUrl), response.body)) {
        return UpdateFailure::installerFailed;
    }
    return std::nullopt;
}

bool UpdateCheck::isWebAddress(std::string_view url) {
    const auto lower = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    // Anything else (file:, ftp:, …) could make the client read local files or other services.
    const auto scheme = lower(url.substr(0, 8));
    return scheme.starts_with("https://") || scheme.starts_with("http://");
}

std::string UpdateCheck::packageFileName(std::string_view packageUrl) {
    auto path = packageUrl.substr(0, packageUrl.find_first_of("?#"));
    const auto schemeEnd = path.find("://");
    if (schemeEnd != std::string_view::npos) {
        path.remove_prefix(schemeEnd + 3);
        const auto slash = path.find('/');
        // An address with nothing after the host leaves an empty path and so the fixed name.
        // Without "://", the whole text is treated as a path.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    }
    const auto last =
        path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    // A leading '.' is refused, which also excludes "." and "..". Any '%', space or backslash
    // falls back, so "pkg%20v2.deb" becomes the fixed name.
    const bool plain = !last.empty() && last.front() != '.' && last.size() <= 128 &&
                       std::all_of(last.begin(), last.end(), [](unsigned char c) {
                           return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+';
                       });
    return std::string(plain ? last : kFallbackPackageName);
}

}  // namespace tovalo
