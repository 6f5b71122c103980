// The analytics client over real HTTP: libcurl against a server on 127.0.0.1 that the test
// starts. Time is still virtual: each upload runs on the test thread while the runtime is
// drained, and the server answers from its own thread.

#include <gtest/gtest.h>

#include "analytics_test_support.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/linux_analytics_client.h"
#include "support/local_http_server.h"

namespace tovalo {
namespace {

using namespace analytics_testing;
using testing::LocalHttpServer;
using testing::RecordedRequest;
using Names = std::vector<std::string>;

// Only bounds a wait for the server thread to record what it already received.
constexpr std::chrono::milliseconds kServerWait{5000};

// Sends to the first server until told to turn to the second, as when a network comes back.
class RetargetingHttpClient final : public HttpClient {
  public:
    // from and to are URL prefixes; until retarget() is called, every request passes through
    // unchanged.
    RetargetingHttpClient(HttpClient& inner, std::string from, std::string to)
        : inner_(inner), from_(std::move(from)), to_(std::move(to)) {}

    // Works on a copy, so the caller's request is left as it was. Once retargeted, a URL beginning
    // with from_ keeps its path but gets to_ in place of that prefix.
    HttpResponse perform(const HttpRequest& request) override {
        HttpRequest copy = request;
        if (retargeted_ && copy.url.starts_with(from_)) {
            copy.url = to_ + copy.url.substr(from_.size());
        }
        return inner_.perform(copy);
    }
    void retarget() { retargeted_ = true; }

  private:
    HttpClient& inner_;
    const std::string from_;
    const std::string to_;
    std::atomic<bool> retargeted_{false};
};

// Takes the bodies sent to one target in the order the server recorded them. The names returned
// show both which events arrived and their order across batches.
Names namesIn(const std::vector<RecordedRequest>& requests, const std::string& target) {
    std::vector<std::string> bodies;
    for (const auto& request : requests) {
        if (request.target == target) {
            bodies.push_back(request.body);
        }
    }
    return eventNames(bodies);
}

class AnalyticsClientEndToEndTest : public ::testing::Test {
  protected:
    static constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

    // The default server URL ends in .invalid, a name that never resolves, so each test's traffic
    // goes to the url it passes. Running until idle lets the work initialize queues finish before
    // the test tracks anything.
    std::unique_ptr<LinuxAnalyticsClient> startClient(HttpClient& http, const std::string& url,
                                                      const std::string& token = kToken) {
        LinuxAnalyticsClient::Settings settings;
        // Every client in a test shares this folder, which is how a later client finds what an
        // earlier one kept.
        settings.stateDirectory = dir.file("analytics");
        settings.deviceSeed = "seed-1234";
        settings.defaultServerUrl = "https://unused.invalid";
        auto client = std::make_unique<LinuxAnalyticsClient>(runtime, http, settings);
        AnalyticsClientOptions options;
        options.token = token;
        options.serverUrl = url;
        client->initialize(options);
        runtime->runUntilIdle();
        return client;
    }

    TempDir dir;
    // Virtual time: advanceBy moves the clock and runs whatever falls due, with uploads on the
    // test thread.
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    CurlHttpClient curl;
    LocalHttpServer server;
};

// With 55 events the test expects a first /track batch of 50 and a second with the other 5, plus
// one /engage request, hence three requests.
TEST_F(AnalyticsClientEndToEndTest, PostsEventBatchesAndProfileUpdatesAsJson) {
    auto client = startClient(curl, server.url(""));
    client->identify("user-1");
    client->setPeopleProperties({{"plan", "free"}});
    for (int i = 0; i < 55; ++i) {
        client->track("Event " + std::to_string(i), {{"window_id", i}});
    }
    runtime->advanceBy(seconds(60));
    ASSERT_TRUE(server.waitForRequests(3, kServerWait));

    const auto requests = server.requests();
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
    EXPECT_EQ(requests.front().target, "/track");
    EXPECT_EQ(batchOf(requests.front().body).size(), 50U);
    Names expected;
    for (int i = 0; i < 55; ++i) {
        expected.push_back("Event " + std::to_string(i));
    }
    // The names across both /track bodies, in order, must be exactly Event 0 to Event 54, with
    // none lost or repeated.
    EXPECT_EQ(namesIn(requests, "/track"), expected);

    std::vector<RecordedRequest> engage;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(engage),
                 [](const RecordedRequest& r) { return r.target == "/engage"; });
    // identify followed by setPeopleProperties must give a single /engage request holding one
    // update for user-1 that sets plan.
    ASSERT_EQ(engage.size(), 1U);
    const ValueList updates = batchOf(engage[0].body);
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(*updates[0].find("$distinct_id"), Value("user-1"));
    EXPECT_EQ(*updates[0].find("$set"), Value(ValueMap{{"plan", "free"}}));
}

TEST_F(AnalyticsClientEndToEndTest, RetriesAfterAServerError) {
    // Only the first answer is queued as an error; the retry gets the server's usual answer.
    server.enqueueResponse(500, "{\"error\":\"busy\"}");
    auto client = startClient(curl, server.url(""));
    client->track("A", {});

    runtime->advanceBy(seconds(60));
    ASSERT_TRUE(server.waitForRequests(1, kServerWait));
    // The upload at 60 s fails, nothing arrives 59 s later, and one more second brings the retry,
    // so the test holds the back-off at 60 s.
    runtime->advanceBy(seconds(59));
    EXPECT_EQ(server.requests().size(), 1U) << "waits out the back-off";
    runtime->advanceBy(seconds(1));
    ASSERT_TRUE(server.waitForRequests(2, kServerWait));

    const auto requests = server.requests();
    EXPECT_EQ(requests[0].body, requests[1].body) << "the same batch, sent again";
    // After the successful retry, ten more minutes send nothing, so the batch is not sent a third
    // time.
    runtime->advanceBy(seconds(600));
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST_F(AnalyticsClientEndToEndTest, RetriesAfterARefusedConnection) {
    // A server stopped right after it is made leaves an address that refuses connections.
    LocalHttpServer stopped;
    const std::string deadUrl = stopped.url("");
    stopped.stop();
    RetargetingHttpClient http(curl, deadUrl, server.url(""));
    auto client = startClient(http, deadUrl);
    client->track("A", {});

    // The first upload is refused. Retargeting before the retry sends the retry to the live server
    // under the same URLs.
    runtime->advanceBy(seconds(60));  // refused
    http.retarget();
    runtime->advanceBy(seconds(59));
    EXPECT_TRUE(server.requests().empty());
    runtime->advanceBy(seconds(1));
    ASSERT_TRUE(server.waitForRequests(1, kServerWait));
    EXPECT_EQ(namesIn(server.requests(), "/track"), Names{"A"});
}

TEST_F(AnalyticsClientEndToEndTest, EventsKeptWhileUnreachableReachTheServerAfterARestart) {
    {
        LocalHttpServer stopped;
        const std::string deadUrl = stopped.url("");
        stopped.stop();
        auto client = startClient(curl, deadUrl);
        client->track("A", {});
        client->track("B", {});
        runtime->advanceBy(seconds(60));
        // The test expects shutdown to return false here, with A and B still unsent.
        EXPECT_FALSE(client->shutdown(seconds(2)));
    }
    // A new client over the same state folder and runtime; its first flush must carry what the old
    // one kept.
    auto client = startClient(curl, server.url(""));
    runtime->advanceBy(seconds(60));
    ASSERT_TRUE(server.waitForRequests(1, kServerWait));
    EXPECT_EQ(namesIn(server.requests(), "/track"), (Names{"A", "B"}));
}

// A run without a token keeps what it tracks; the first run that has one sends it, under its own
// token (a record sent with an empty token would be refused and lost).
TEST_F(AnalyticsClientEndToEndTest, EventsKeptWithoutATokenAreSentWithTheTokenOfTheRunThatSends) {
    {
        // Empty token and empty server URL: the test expects nothing to reach any server during
        // this run.
        auto client = startClient(curl, "", "");
        client->identify("user-1");
        client->track("A", {});
        client->setPeopleProperties({{"plan", "free"}});
        runtime->advanceBy(seconds(60));
        client->shutdown(seconds(2));
    }
    EXPECT_TRUE(server.requests().empty());
    auto client = startClient(curl, server.url(""));
    runtime->advanceBy(seconds(60));
    ASSERT_TRUE(server.waitForRequests(2, kServerWait));

    for (const auto& request : server.requests()) {
        const ValueList records = batchOf(request.body);
        ASSERT_EQ(records.size(), 1U) << request.target;
        // The token is kept in different places: under properties.token in a /track event and as
        // $token in an /engage update.
        const Value* token = request.target == "/track"
                                 ? records[0].find("properties")->find("token")
                                 : records[0].find("$token");
        ASSERT_NE(token, nullptr) << request.body;
        EXPECT_EQ(*token, Value(kToken)) << request.target;
    }
    EXPECT_EQ(namesIn(server.requests(), "/track"), Names{"A"});
}

}  // namespace
}  // namespace tovalo
