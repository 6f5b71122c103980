/*
 * Builds one POST per batch whose body is the records joined into a JSON array, then sends it
 * while holding the mutex, so close() can wait for the send and stop later ones.
 */
#include "telemetry/analytics_uploader.h"

#include <algorithm>

namespace tovalo {

AnalyticsUploader::Result AnalyticsUploader::upload(const std::string& serverUrl, Endpoint endpoint,
                                                    const std::vector<std::string>& records,
                                                    Duration timeout) {
    HttpRequest request;
    request.method = "POST";
    request.url = endpointUrl(serverUrl, endpoint);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.timeout = timeout;
    // Two brackets plus each record and one separator byte; two records "{}" reserve 2 + 3 + 3 = 8
    // bytes for the 7-byte "[{},{}]".
    std::size_t size = 2;
    for (const std::string& record : records) {
        size += record.size() + 1;
    }
    request.body.reserve(size);
    request.body += '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            request.body += ',';
        }
        request.body += records[i];
    }
    request.body += ']';

    // The lock is taken only after the body is built, so it covers just the check and the request.
    std::lock_guard lock(mutex_);
    if (closed_) {
        // Nothing is sent; status 0 and the error "closed" mark the refusal.
        return Result{DeliveryOutcome::retryLater, 0, "closed"};
    }
    const HttpResponse response = http_.perform(request);
    Result result;
    result.status = response.status;
    result.error = response.error;
    result.outcome = deliveryOutcome(response);
    return result;
}

void AnalyticsUploader::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

std::string AnalyticsUploader::endpointUrl(const std::string& serverUrl, Endpoint endpoint) {
    std::string url = serverUrl;
    // Every trailing slash is stripped, so "host//" becomes "host/track".
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    url += endpoint == Endpoint::events ? "/track" : "/engage";
    return url;
}

}  // namespace tovalo
