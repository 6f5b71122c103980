/*
 * Wraps another HttpClient and follows redirect responses hop by hop. Each hop goes through the
 * wrapped client. A 301, 302, 303, 307 or 308 that carries a Location starts another hop at that
 * address. The loop ends with a failure response if the Location is missing, the hop budget is
 * spent, or the target is not https. A 303 becomes a GET without a body, unless the request was a
 * HEAD.
 */
#include "app/redirect_following_http_client.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

namespace tovalo {
namespace {

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttps(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

HttpResponse refused(std::string why) {
    HttpResponse response;
    response.error = std::move(why);
    return response;
}

}  // namespace

RedirectFollowingHttpClient::RedirectFollowingHttpClient(std::shared_ptr<HttpClient> transfers,
                                                         int maxRedirects)
    : transfers_(std::move(transfers)), maxRedirects_(std::max(0, maxRedirects)) {}

HttpResponse RedirectFollowingHttpClient::perform(const HttpRequest& request) {
    HttpRequest hop = request;
    // `redirects` counts the hops already followed, and `hop` carries any changed method, body and
    // URL into the next transfer.
    for (int redirects = 0;; ++redirects) {
        HttpResponse response = transfers_->perform(hop);
        if (!isRedirect(response.status)) {
            return response;
        }
        if (response.redirectUrl.empty()) {
            return refused("redirect " + std::to_string(response.status) + " without a Location");
        }
        // Checked before the scheme check. With maxRedirects_ 0 the first redirect is refused.
        // With 5, redirects 0 to 4 are followed and the sixth is refused.
        if (redirects == maxRedirects_) {
            return refused("more than " + std::to_string(maxRedirects_) + " redirects");
        }
        if (!isHttps(response.redirectUrl)) {
            return refused("redirect to a non-https address refused");
        }
        // 303 turns the request into a GET; the others repeat it as it was.
        if (response.status == 303 && hop.method != "HEAD") {
            hop.method = "GET";
            hop.body.clear();
        }
        hop.url = std::move(response.redirectUrl);
    }
}

}  // namespace tovalo
