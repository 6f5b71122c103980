/*
 * Tests CurlHttpClient::perform against servers on the loopback interface. LocalHttpServer is
 * given a canned response before each request and records what arrives, so each test checks both
 * the HttpResponse returned and the request the server saw. RawListener is a bare socket for what
 * that server cannot show: a header with an empty value on the wire, and a peer that never
 * answers. A 4xx or 5xx status comes back as a normal response with an empty error. Refused,
 * timed-out or rejected requests come back as status 0 with an error text.
 */
#include "platform/linux/curl_http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "support/local_http_server.h"

namespace tovalo {
namespace {

using testing::LocalHttpServer;
using testing::RecordedRequest;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Upper bound on how long waitForRequests may wait at the end of the threaded test.
constexpr std::chrono::milliseconds kServerWait{5000};

// One row of the round-trip table: the request to send, and the status and body the server is told
// to answer with.
struct RoundTripCase {
    const char* name;
    std::string method;
    std::string target;
    Headers headers;
    std::string body;
    int status;
    std::string responseBody;
};

TEST(CurlHttpClientTest, RoundTripsRequestsAndResponsesThroughTheLocalServer) {
    const RoundTripCase cases[] = {
        {"json post",
         "POST",
         "/api/42/envelope/",
         {{"Content-Type", "application/x-tovalo-envelope"}, {"X-Auth", "key=abc, client=t/1"}},
         "{\"event_id\":\"0f\"}\n{\"type\":\"event\"}\n",
         200,
         "{\"id\":\"0f\"}"},
        {"query string and created", "PUT", "/track?ip=0&verbose=1", {}, "[1,2]", 201, "ok"},
        {"get without body",
         "GET",
         "/config",
         {{"Accept", "application/json"}},
         "",
         200,
         "{\"a\":1}"},
        {"client error keeps its status and body", "POST", "/x", {}, "{}", 400, "bad payload"},
        {"server error is a response, not a failure", "POST", "/x", {}, "{}", 503, "later"},
        {"redirect is not followed", "GET", "/moved", {}, "", 302, ""},
        {"empty post", "POST", "/empty", {}, "", 204, ""},
        {"delete", "DELETE", "/items/7", {}, "", 200, "{}"},
        {"chunked upload is decoded",
         "POST",
         "/stream",
         {{"Transfer-Encoding", "chunked"}},
         std::string(70 * 1024, 'c'),
         200,
         "{}"},
        // Large enough that libcurl would otherwise negotiate "100 Continue".
        {"large binary body",
         "POST",
         "/big",
         {},
         std::string(300 * 1024, '\0') + "tail",
         200,
         "{}"},
    };
    // One client serves every case, so nothing left from one request may change the next. Each
    // case gets a fresh server, so exactly one request is recorded per case.
    CurlHttpClient client;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        server.enqueueResponse(c.status, c.responseBody);

        HttpRequest request;
        request.method = c.method;
        request.url = server.url(c.target);
        request.headers = c.headers;
        request.body = c.body;
        request.timeout = seconds(10);
        const HttpResponse response = client.perform(request);

        EXPECT_EQ(response.status, c.status) << response.error;
        // Under HTTP a 204 response has no body, so an empty body is expected there whatever was
        // enqueued.
        EXPECT_EQ(response.body, c.status == 204 ? "" : c.responseBody);
        // error stays empty even for 400 and 503: a status the server sent is a response, not a
        // transport failure.
        EXPECT_TRUE(response.error.empty()) << response.error;
        const std::vector<RecordedRequest> seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, c.method);
        EXPECT_EQ(seen[0].target, c.target);
        // Comparing the recorded body checks that the chunked upload arrived decoded. It also
        // checks that the 300 KiB of zero bytes went out in full rather than ending at the first
        // zero.
        EXPECT_EQ(seen[0].body, c.body);
        // Each header the case set must arrive with its exact value, looked up by name.
        for (const auto& [name, value] : c.headers) {
            EXPECT_EQ(seen[0].header(name), value) << name;
        }
    }
}

// A redirect is not followed; where it leads comes back resolved against the request.
TEST(CurlHttpClientTest, ARedirectComesBackWithItsResolvedTarget) {
    LocalHttpServer server;
    server.enqueueRedirect(302, "/moved/feed.xml");
    HttpRequest request;
    request.method = "GET";
    request.url = server.url("/feed.xml");

    const HttpResponse response = CurlHttpClient().perform(request);

    EXPECT_EQ(response.status, 302);
    // redirectUrl is absolute: the relative target /moved/feed.xml is resolved against the request
    // URL.
    EXPECT_EQ(response.redirectUrl, server.url("/moved/feed.xml"));
    // A single recorded request shows the client did not follow the redirect.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(CurlHttpClientTest, RefusedConnectionIsStatusZeroWithAnError) {
    LocalHttpServer server;
    const std::string url = server.url("/api/1/envelope/");
    // The URL is taken before the server stops, so the port it names has no listener and the
    // connection is refused.
    server.stop();

    HttpRequest request;
    request.url = url;
    request.body = "{}";
    const HttpResponse response = CurlHttpClient().perform(request);

    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
    // Status 0 with an error counts as retryable, so the caller may send the same request again
    // later.
    EXPECT_TRUE(response.isRetryable());
}

// A peer that declares 100 body bytes, sends 4 and closes must not stall or stop the server for
// the next client.
TEST(CurlHttpClientTest, LocalServerKeepsServingAfterAClientGivesUpMidRequest) {
    LocalHttpServer server;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.port());
        // A raw socket writes the broken request directly, bypassing the client under test.
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const std::string partial = "POST /cut HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly";
        ASSERT_EQ(::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(partial.size()));
        ::close(fd);
    }
    HttpRequest request;
    request.url = server.url("/after");
    request.timeout = seconds(10);
    EXPECT_EQ(CurlHttpClient().perform(request).status, 200);
    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);  // the cut-off request is not recorded
    EXPECT_EQ(seen[0].target, "/after");
}

// A listening socket nobody reads from: the kernel completes the connection, the request goes
// out, and no answer ever comes back, unless the test takes one request by hand.
class RawListener {
  public:
    // Binds port 0 on loopback so the kernel picks a free port, then reads the chosen port back
    // with getsockname. It listens but never accepts unless answerOne is called.
    RawListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname fills the port in network byte order, so it is converted before being kept.
        port_ = ntohs(address.sin_port);
    }
    ~RawListener() { ::close(fd_); }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Accepts one connection, reads the request head exactly as sent, answers 200 and returns
    // the head; empty when nothing complete arrives within the guard time.
    std::string answerOne() {
        // If no connection is pending within the poll wait, nothing is accepted and an empty head
        // is returned.
        if (!readable(fd_)) {
            return {};
        }
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string head;
        char chunk[4096];
        // Reads until the blank line that ends the headers. Any body bytes that came in the same
        // chunk are appended too, but no more are awaited.
        while (head.find("\r\n\r\n") == std::string::npos && readable(connection)) {
            const ssize_t received = ::recv(connection, chunk, sizeof chunk, 0);
            if (received <= 0) {
                break;
            }
            head.append(chunk, static_cast<std::size_t>(received));
        }
        // A zero Content-Length with Connection: close lets the client finish at once without
        // waiting for more bytes.
        const std::string_view ok =
            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(connection, ok.data(), ok.size(), MSG_NOSIGNAL);
        ::close(connection);
        return head;
    }

  private:
    // Waits up to 5000 ms for data, or for a pending connection on the listening socket. It
    // returns false on time-out or error.
    static bool readable(int fd) {
        pollfd watched{fd, POLLIN, 0};
        return ::poll(&watched, 1, 5000) == 1;
    }

    // -1 until the constructor opens the socket; the destructor closes whatever is here.
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The test server drops a header whose value is empty, so this one is checked on the wire.
TEST(CurlHttpClientTest, AHeaderWithAnEmptyValueIsSentEmpty) {
    RawListener listener;
    // answerOne runs on its own thread because perform blocks until the answer arrives. get() then
    // waits for the head that thread captured.
    std::future<std::string> head =
        std::async(std::launch::async, [&] { return listener.answerOne(); });
    CurlHttpClient client;
    HttpRequest request;
    request.url = listener.url();
    request.headers = {{"X-Empty", ""}};
    request.timeout = seconds(10);
    EXPECT_EQ(client.perform(request).status, 200);
    // The empty header appears on the wire as its name and a colon followed directly by CR LF.
    EXPECT_NE(head.get().find("\r\nX-Empty:\r\n"), std::string::npos);
}

TEST(CurlHttpClientTest, AServerThatNeverAnswersTimesOut) {
    // silent never accepts. The kernel completes the connection and takes the request, but no
    // bytes ever come back.
    RawListener silent;
    HttpRequest request;
    request.url = silent.url();
    request.body = "{}";
    request.timeout = milliseconds(200);  // a real network time-out, kept short
    const HttpResponse response = CurlHttpClient().perform(request);

    EXPECT_EQ(response.status, 0);
    // The error text must say that the request timed out, which tells it apart from a refused
    // connection.
    EXPECT_NE(response.error.find("timed out"), std::string::npos) << response.error;
}

// Each case must fail inside the client: CR LF inside a header value, a space in a header name or
// method, an empty method, the file and ftp schemes, and malformed or empty URLs.
TEST(CurlHttpClientTest, RejectsRequestsItMustNotSendWithoutContactingTheServer) {
    LocalHttpServer server;
    struct Case {
        const char* name;
        std::string method;
        std::string url;
        Headers headers;
    };
    const Case cases[] = {
        {"header injection", "POST", server.url("/"), {{"X-A", "1\r\nX-Injected: 2"}}},
        {"header name with a space", "POST", server.url("/"), {{"Bad Name", "1"}}},
        {"method with a space", "PO ST", server.url("/"), {}},
        {"empty method", "", server.url("/"), {}},
        {"file scheme", "GET", "file:///etc/hostname", {}},
        {"ftp scheme", "GET", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/", {}},
        {"not a url", "GET", "::::", {}},
        {"empty url", "GET", "", {}},
    };
    CurlHttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.method = c.method;
        request.url = c.url;
        request.headers = c.headers;
        request.timeout = seconds(5);
        const HttpResponse response = client.perform(request);
        EXPECT_EQ(response.status, 0);
        EXPECT_FALSE(response.error.empty());
        EXPECT_TRUE(response.body.empty());
    }
    // The server recorded nothing, which shows the requests were refused before any connection was
    // made.
    EXPECT_TRUE(server.requests().empty());
}

// Six threads share one client object and make five requests each, so perform must work when
// called concurrently.
TEST(CurlHttpClientTest, ServesSeveralThreadsAtOnce) {
    constexpr int kThreads = 6;
    constexpr int kRequestsEach = 5;
    LocalHttpServer server;
    CurlHttpClient client;
    std::vector<int> successes(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequestsEach; ++i) {
                HttpRequest request;
                request.url = server.url("/t" + std::to_string(t));
                request.body = std::to_string(i);
                request.timeout = seconds(10);
                if (client.perform(request).status == 200) {
                    // Each thread writes only its own slot of successes, so the vector is not
                    // shared between threads.
                    ++successes[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : successes) {
        EXPECT_EQ(count, kRequestsEach);
    }
    // All 30 requests must have reached the server within kServerWait.
    EXPECT_TRUE(server.waitForRequests(kThreads * kRequestsEach, kServerWait));
}

}  // namespace
}  // namespace tovalo
