/*
 * Implements the HttpClient interface on libcurl's easy interface. perform wraps performWithCurl
 * so that any exception becomes a failed response. performWithCurl checks the method and headers,
 * builds the header list, configures one fresh easy handle for the call, runs the transfer and
 * turns the outcome into an HttpResponse. The body arrives through appendBody into a ResponseSink
 * capped at the request's maxResponseBytes. The only state shared between calls is the cached
 * curl_global_init result and the no-proxy list, each computed once in a function-local static.
 */
#include "platform/linux/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace tovalo {

namespace {

// A function-local static runs curl_global_init exactly once, even with racing first callers.
CURLcode globalInitResult() {
    // The result is cached, so a failed initialisation is not retried; every later request reports
    // the same failure.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result;
}

// Loopback traffic never goes through a proxy, whatever the environment names; the user's own
// exceptions are kept because setting the option replaces them.
const std::string& noProxyList() {
    static const std::string list = [] {
        const char* fromEnvironment = std::getenv("no_proxy");
        if (fromEnvironment == nullptr || *fromEnvironment == '\0') {
            fromEnvironment = std::getenv("NO_PROXY");
        }
        std::string value = fromEnvironment != nullptr ? fromEnvironment : "";
        // "*" already exempts every host, so it is returned unchanged.
        if (value == "*") {
            return value;
        }
        return value + (value.empty() ? "" : ",") + "localhost,127.0.0.1,::1";
    }();
    return list;
}

// The characters allowed in an HTTP token, which is the form that both method names and header
// names must take.
bool isTokenCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// CR, LF or NUL in a value would let one header smuggle in others.
bool isSafeHeaderValue(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end the view before
    // it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

long timeoutMilliseconds(Duration timeout) {
    // Zero means "no limit" to libcurl, so anything shorter than a millisecond becomes one.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    // For example, 1.2 ms rounds up to 2 and 0.3 ms rounds up to 1. Zero or negative durations
    // also become 1, and huge ones are capped at the largest long.
    return static_cast<long>(std::clamp<std::int64_t>(ms, 1, std::numeric_limits<long>::max()));
}

struct ResponseSink {
    std::size_t limit = 0;
    std::string body;
    bool overflowed = false;
};

// Called by libcurl; must not let an exception escape into C code.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* sink = static_cast<ResponseSink*>(user);
    const std::size_t bytes = size * count;
    // body.size() never exceeds limit, because data is only appended when it fits, so the
    // subtraction cannot wrap. For example, with limit 1000, a body of 900 and a 200-byte chunk,
    // the transfer is abandoned.
    if (bytes > sink->limit - sink->body.size()) {
        sink->overflowed = true;
        // Returning a count other than bytes makes libcurl abort the transfer.
        return 0;  // makes libcurl abort the transfer
    }
    try {
        sink->body.append(data, bytes);
    } catch (...) {
        sink->overflowed = true;
        return 0;
    }
    return bytes;
}

HttpResponse failure(std::string error) {
    HttpResponse response;
    response.error = std::move(error);
    return response;
}

// These deleters let the unique_ptrs free the easy handle and the header list on every early
// return.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpResponse performWithCurl(const HttpRequest& request) {
    if (CURLcode init = globalInitResult(); init != CURLE_OK) {
        return failure(std::string("libcurl initialisation failed: ") + curl_easy_strerror(init));
    }
    if (!isToken(request.method)) {
        return failure("invalid HTTP method \"" + request.method + "\"");
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    bool callerSetExpect = false;
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isSafeHeaderValue(value)) {
            return failure("invalid HTTP header \"" + name + "\"");
        }
        // curl_strequal compares case-insensitively, so "expect" also counts as the caller's own
        // Expect header.
        callerSetExpect = callerSetExpect || curl_strequal(name.c_str(), "Expect") != 0;
        // "Name;" is libcurl's way of sending a header whose value is empty.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (appended == nullptr) {
            return failure("out of memory building HTTP headers");
        }
        // curl_slist_append returns the same head after the first call, and reset() with the
        // pointer already held would free the list. Releasing first avoids that.
        headers.release();
        headers.reset(appended);
    }
    // When libcurl is given an Expect header with no value, it sends no Expect header at all.
    if (!callerSetExpect) {
        // Skips the "100 Continue" round trip libcurl would otherwise wait for on larger bodies.
        curl_slist* appended = curl_slist_append(headers.get(), "Expect:");
        if (appended == nullptr) {
            return failure("out of memory building HTTP headers");
        }
        headers.release();
        headers.reset(appended);
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        return failure("libcurl could not create a transfer handle");
    }
    CURL* handle = easy.get();
    // libcurl writes its detailed message here during perform, so the buffer must outlive the
    // transfer.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    ResponseSink sink;
    sink.limit = request.maxResponseBytes;
    const long timeout = timeoutMilliseconds(request.timeout);

    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    // Only http and https URLs are accepted. Older libcurl takes the same restriction as a
    // bitmask.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
    // This stops libcurl from using signals, for example for DNS timeouts, which is required when
    // several threads perform requests at once.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // The same budget bounds the connection phase and the whole transfer.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxyList().c_str());
    // The list is used during perform, and the unique_ptr keeps it alive until the function
    // returns.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

    // For example, DELETE with no body only sets a custom method, while PUT with a body sets both
    // the custom method and the body. GET with a body takes the custom-method path so that the
    // body is sent.
    if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && request.body.empty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST") {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (request.method == "POST" || !request.body.empty()) {
            // The size is set explicitly so that a body containing NUL bytes is sent whole.
            // POSTFIELDS points into request.body, which outlives the call.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    const CURLcode result = curl_easy_perform(handle);
    // This is checked before the result, because aborting from appendBody also makes perform fail,
    // and the size message is the clearer explanation.
    if (sink.overflowed) {
        return failure("response body larger than " + std::to_string(request.maxResponseBytes) +
                       " bytes");
    }
    if (result != CURLE_OK) {
        const std::string detail =
            errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
        return failure("curl error " + std::to_string(static_cast<int>(result)) + ": " + detail);
    }
    HttpResponse response;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    // With following off, libcurl still resolves where a redirect would lead.
    const char* redirect = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
        response.redirectUrl = redirect;
    }
    // The body is moved out of the sink rather than copied.
    response.body = std::move(sink.body);
    return response;
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
    // Initialising here keeps the one-time set-up off the first background request when possible.
    globalInitResult();
}

HttpResponse CurlHttpClient::perform(const HttpRequest& request) {
    try {
        return performWithCurl(request);
    } catch (const std::exception& exception) {
        // Exceptions thrown by std::string or std::to_string are caught here, so perform itself
        // never throws.
        return failure(std::string("HTTP request failed: ") + exception.what());
    } catch (...) {
        return failure("HTTP request failed");
    }
}

}  // namespace tovalo
