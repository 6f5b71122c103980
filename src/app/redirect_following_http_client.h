#pragma once

// An HttpClient that follows redirects for the update feed and its packages, which are often
// served through a download host or a CDN: at most `maxRedirects` hops, and only to https://
// addresses, so a redirect can neither leave TLS (https → http) nor reach another scheme. A
// redirect it will not follow, or one hop too many, ends the request as a failure (status 0,
// `error` saying why). Wraps the client that does the transfers; telemetry keeps that client
// as it is and never follows redirects. Safe from any thread when the wrapped client is.

#include <memory>

#include "platform/http_client.h"

namespace tovalo {

class RedirectFollowingHttpClient final : public HttpClient {
  public:
    static constexpr int kDefaultMaxRedirects = 5;

    explicit RedirectFollowingHttpClient(std::shared_ptr<HttpClient> transfers,
                                         int maxRedirects = kDefaultMaxRedirects);

    HttpResponse perform(const HttpRequest& request) override;

  private:
    std::shared_ptr<HttpClient> transfers_;
    int maxRedirects_;
};

}  // namespace tovalo
