/*
 * Tests the Linux error reporting client end to end. Captures run on a manual dispatch runtime
 * with virtual time and land in a spool folder. The uploader posts them over curl as envelopes to
 * a local HTTP server, and the tests parse the server's received requests back into events. They
 * check the exact envelope and event JSON, when start() and the DSN allow sending, back-off,
 * persistence across restarts, spool and queue bounds, sanitising of hostile values, hang reports
 * and crash-record cleanup. The last test uses real threads and waits on the server in real time.
 */
#include "platform/linux/linux_error_reporting_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "base/run_loop.h"
#include "error_report_test_support.h"
#include "platform/linux/curl_http_client.h"
#include "support/local_http_server.h"

namespace tovalo {
namespace {

using error_report_testing::filesIn;
using error_report_testing::Json;
using error_report_testing::parseEnvelope;
using error_report_testing::TempDir;
using error_report_testing::writeFile;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kDsn = "https://0123456789abcdef0123456789abcdef@errors.example.com/42";
constexpr const char* kPath = "/api/42/envelope/";

// Sends every request over real HTTP to whichever server is current, keeping the path, so a
// test can take the service away (connection refused) and bring it back.
class SwitchableHttpClient final : public HttpClient {
  public:
    explicit SwitchableHttpClient(std::string base) : base_(std::move(base)) {}

    HttpResponse perform(const HttpRequest& request) override {
        HttpRequest copy = request;
        {
            std::lock_guard lock(mutex_);
            // Finds the first slash after "://" and keeps the URL from there. Only the scheme,
            // host and port are swapped for base_, and the path and query stay.
            const auto path = copy.url.find('/', copy.url.find("://") + 3);
            copy.url = base_ + copy.url.substr(path);
        }
        // The lock is released before the request, so switchTo() does not wait for a call in
        // flight.
        return curl_.perform(copy);
    }
    void switchTo(std::string base) {
        std::lock_guard lock(mutex_);
        base_ = std::move(base);
    }

  private:
    CurlHttpClient curl_;
    std::mutex mutex_;
    std::string base_;
};

// A client on virtual time whose spool lives in a temporary folder and whose reports go to a
// local HTTP server. Queued work, including the HTTP call, runs when the test drains the
// runtime.
class LinuxErrorReportingClientTest : public ::testing::Test {
  protected:
    // Stopped at once, so any test can point the client at this URL as a service that refuses
    // connections.
    LinuxErrorReportingClientTest() { stoppedServer_.stop(); }

    std::string spoolDir() const { return (temp_.path() / "state" / "error-reports").string(); }

    LinuxErrorReportingClient::Config config() const {
        LinuxErrorReportingClient::Config c;
        c.spoolDirectory = spoolDir();
        // The override sends posts to the local server instead of the host named in the DSN.
        c.endpointOverride = server_.url(kPath);
        c.release = "tovalo@1.4.2+87";
        return c;
    }

    static ErrorReportingOptions options() {
        ErrorReportingOptions o;
        o.dsn = kDsn;
        o.sendDefaultPii = true;
        o.environment = "production";
        o.tracesSampleRate = 1.0;
        return o;
    }

    // Replaces any earlier client and starts the new one with the standard options. The reference
    // stays valid until client_ is reset or replaced.
    LinuxErrorReportingClient& start(LinuxErrorReportingClient::Config c, HttpClient& http) {
        client_ = std::make_unique<LinuxErrorReportingClient>(runtime_, http, std::move(c));
        client_->start(options());
        return *client_;
    }
    // The usual setup: the local server as the endpoint and the real curl client.
    LinuxErrorReportingClient& start() { return start(config(), curl_); }

    static void message(LinuxErrorReportingClient& client, const std::string& text) {
        client.captureMessage(text,
                              [](ReportScope& scope) { scope.setLevel(ReportLevel::warning); });
    }

    // The events the server received, in order.
    std::vector<Json> receivedEvents() const {
        std::vector<Json> events;
        for (const auto& request : server_.requests()) {
            // A body that is not a three-line envelope yields an empty event, so a bad request
            // shows up as a mismatch, not a throw.
            events.push_back(parseEnvelope(request.body).event);
        }
        return events;
    }
    std::vector<std::string> receivedMessages() const {
        std::vector<std::string> messages;
        for (const auto& event : receivedEvents()) {
            messages.push_back(event.value("message", "?"));
        }
        return messages;
    }
    // Only files named report-… are counted, so crash records and other files in the folder are
    // left out.
    std::size_t spooledFiles() const { return filesIn(spoolDir(), "report-").size(); }

    TempDir temp_;
    std::shared_ptr<ManualDispatchRuntime> runtime_ = ManualDispatchRuntime::make();
    testing::LocalHttpServer server_;
    testing::LocalHttpServer stoppedServer_;  // its port refuses connections
    CurlHttpClient curl_;
    std::unique_ptr<LinuxErrorReportingClient> client_;
};

TEST_F(LinuxErrorReportingClientTest, SendsAMessageReportAsThisExactEnvelope) {
    auto& client = start();
    client.setUser({"ungWv48Bz-pBQUDeXa4iIw",
                    std::nullopt,
                    std::nullopt,
                    {{"app_version", "1.4.2"}, {"app_build", "87"}}});
    // Virtual time moves 1.5 s before the capture, which is why sent_at and timestamp both end in
    // 00:01.500Z.
    runtime_->advanceBy(milliseconds(1500));
    client.captureMessage("Device identifier unavailable, using fallback", [](ReportScope& scope) {
        scope.setLevel(ReportLevel::error);
        scope.setExtras({{"operation", "DeviceIDProvider.deviceID"},
                         {"uses_fallback", true},
                         {"source_file", "DeviceIDProvider"},
                         {"source_line", 57}});
    });
    // Both the capture and its upload are queued work, so a single drain sends the report.
    runtime_->runUntilIdle();

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, kPath);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-tovalo-envelope");
    EXPECT_EQ(requests[0].header("X-Tovalo-Auth"),
              std::string("key=") + kKey + ", client=tovalo-native/1.0");

    auto envelope = parseEnvelope(requests[0].body);
    ASSERT_EQ(envelope.lineCount, 3u);
    // The event id is generated as 32 lowercase hex digits, and the envelope header repeats it.
    const std::string id = envelope.event.value("event_id", "");
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    EXPECT_EQ(envelope.header,
              (Json{{"event_id", id}, {"dsn", kDsn}, {"sent_at", "2026-01-01T00:00:01.500Z"}}));
    // The item line's length is the byte size of the event line that follows it.
    EXPECT_EQ(envelope.item, (Json{{"type", "event"}, {"length", envelope.payload.size()}}));

    // The machine's details vary; what they hold is checked, then they are set aside.
    EXPECT_EQ(envelope.event["contexts"]["os"]["name"], "Linux");
    EXPECT_TRUE(envelope.event["contexts"]["os"].contains("kernel_version"));
    envelope.event.erase("contexts");
    // Extras keep their JSON types, so true stays a boolean and 57 stays a number. With no tags
    // set, tags is an empty object.
    EXPECT_EQ(envelope.event, Json::parse(R"({
        "event_id": ")" + id + R"(",
        "timestamp": "2026-01-01T00:00:01.500Z",
        "level": "error",
        "platform": "native",
        "environment": "production",
        "release": "tovalo@1.4.2+87",
        "message": "Device identifier unavailable, using fallback",
        "user": {"id": "ungWv48Bz-pBQUDeXa4iIw",
                 "data": {"app_build": "87", "app_version": "1.4.2"}},
        "tags": {},
        "extra": {"operation": "DeviceIDProvider.deviceID", "source_file": "DeviceIDProvider",
                  "source_line": 57, "uses_fallback": true}
    })"));
    // An accepted report is removed from the spool.
    EXPECT_EQ(spooledFiles(), 0u);
}

TEST_F(LinuxErrorReportingClientTest, SendsAnErrorReportAsThisExactEvent) {
    auto& client = start();
    // The error's domain becomes the exception type, its description the value and its code the
    // code, with handled set. The clock was not advanced, so the timestamp is exactly
    // 00:00:00.000Z.
    client.captureError(
        Error{"org.tovalo.capture", -3801, "The stream stopped"}, [](ReportScope& scope) {
            scope.setLevel(ReportLevel::warning);
            scope.setTags({{"error_domain", "org.tovalo.capture"}, {"error_code", "-3801"}});
            scope.setExtras({{"operation", "StreamSessionHandler.stopCapture"},
                             {"window_id", 4242},
                             {"ratio", 0.25}});
        });
    runtime_->runUntilIdle();

    const auto events = receivedEvents();
    ASSERT_EQ(events.size(), 1u);
    Json event = events[0];
    // contexts vary with the machine and event_id is random, so both are removed before comparing.
    event.erase("contexts");
    event.erase("event_id");
    EXPECT_EQ(event, Json::parse(R"({
        "timestamp": "2026-01-01T00:00:00.000Z",
        "level": "warning",
        "platform": "native",
        "environment": "production",
        "release": "tovalo@1.4.2+87",
        "exception": {"type": "org.tovalo.capture", "value": "The stream stopped",
                      "code": -3801, "handled": true},
        "tags": {"error_code": "-3801", "error_domain": "org.tovalo.capture"},
        "extra": {"operation": "StreamSessionHandler.stopCapture", "ratio": 0.25,
                  "window_id": 4242}
    })"));
}

TEST_F(LinuxErrorReportingClientTest, DerivesTheEndpointFromTheDsnWithoutAnOverride) {
    auto c = config();
    c.endpointOverride.reset();
    client_ = std::make_unique<LinuxErrorReportingClient>(runtime_, curl_, c);
    auto o = options();
    // A plain-http DSN for project 7 on the local server. With no override the client must build
    // /api/7/envelope/ from it.
    o.dsn = std::string("http://") + kKey + "@127.0.0.1:" + std::to_string(server_.port()) + "/7";
    client_->start(o);
    message(*client_, "hello");
    runtime_->runUntilIdle();

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/7/envelope/");
    // The envelope header repeats the DSN exactly as given.
    EXPECT_EQ(parseEnvelope(requests[0].body).header["dsn"], o.dsn);
}

// No DSN, no network: reports are kept on this machine (within the spool's bounds) and nothing is
// sent, with or without an endpoint override.
TEST_F(LinuxErrorReportingClientTest, WithoutAValidDsnReportsStayInTheSpoolAndNothingIsSent) {
    // An empty DSN, and one whose key part the client does not accept; both must leave sending
    // off.
    for (const char* dsn : {"", "https://not-a-key@errors.example.com/42"}) {
        SCOPED_TRACE(dsn);
        // Clears the previous iteration's files so the count below is per DSN.
        std::filesystem::remove_all(spoolDir());
        client_ = std::make_unique<LinuxErrorReportingClient>(runtime_, curl_, config());
        // This capture comes before start(), and the assertion below shows it is dropped rather
        // than spooled.
        message(*client_, "before start");
        auto o = options();
        o.dsn = dsn;
        client_->start(o);
        client_->start(options());  // a second start changes nothing
        message(*client_, "after start");
        // Ten virtual minutes give any scheduled upload the chance to run.
        runtime_->advanceBy(seconds(600));

        // The client stays enabled and writes reports to the spool, but it never sends.
        EXPECT_TRUE(client_->isEnabled());
        EXPECT_FALSE(client_->isSending());
        EXPECT_TRUE(server_.requests().empty());
        EXPECT_EQ(spooledFiles(), 1u) << "the capture before start is dropped";
        client_.reset();
    }
}

TEST_F(LinuxErrorReportingClientTest, StartingTwiceKeepsTheFirstOptions) {
    auto& client = start();
    auto o = options();
    o.environment = "staging";
    client.start(o);
    message(client, "hello");
    runtime_->runUntilIdle();
    ASSERT_EQ(receivedEvents().size(), 1u);
    // The first start() set "production", and the second start()'s "staging" has no effect.
    EXPECT_EQ(receivedEvents()[0]["environment"], "production");
}

TEST_F(LinuxErrorReportingClientTest, CaptureDoesNoWorkOnTheCallersThread) {
    auto& client = start();
    runtime_->runUntilIdle();
    // captureMessage only queues the work; the spool stays empty until the runtime runs that work.
    message(client, "queued");
    EXPECT_EQ(spooledFiles(), 0u);
    EXPECT_TRUE(server_.requests().empty());
    runtime_->runUntilIdle();
    EXPECT_EQ(receivedMessages(), std::vector<std::string>{"queued"});
}

TEST_F(LinuxErrorReportingClientTest, RetriesAfterAServerErrorWithBackOff) {
    // Only the first two requests fail, with 500 and then 503. Later requests get the server's
    // default answer, which accepts the report.
    server_.enqueueResponse(500, "down");
    server_.enqueueResponse(503, "still down");
    auto& client = start();
    message(client, "persistent");
    runtime_->runUntilIdle();
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(spooledFiles(), 1u);

    // The first retry is due 5 s after the failure: at 4999 ms there is nothing new, and one more
    // millisecond brings the second request.
    runtime_->advanceBy(milliseconds(4999));
    EXPECT_EQ(server_.requests().size(), 1u);
    runtime_->advanceBy(milliseconds(1));  // 5 s after the first failure
    EXPECT_EQ(server_.requests().size(), 2u);
    runtime_->advanceBy(seconds(10));  // then 10 s after the second
    EXPECT_EQ(server_.requests().size(), 3u);
    EXPECT_EQ(spooledFiles(), 0u);

    // Every attempt carried the same event, so the service can tell repeats apart.
    const auto events = receivedEvents();
    EXPECT_EQ(events[0]["event_id"], events[2]["event_id"]);
}

TEST_F(LinuxErrorReportingClientTest, OfflineReportsWaitInTheSpoolUntilTheServerIsBack) {
    // Every attempt goes to the stopped server's port and is refused at connect.
    SwitchableHttpClient http(stoppedServer_.url(""));
    auto& client = start(config(), http);
    for (const char* text : {"one", "two", "three"}) {
        message(client, text);
    }
    runtime_->advanceBy(seconds(100));  // several refused attempts
    EXPECT_EQ(spooledFiles(), 3u);
    EXPECT_TRUE(server_.requests().empty());

    // From now on, requests keep their path but go to the live server. The next retry drains the
    // spool oldest first.
    http.switchTo(server_.url(""));
    runtime_->advanceBy(seconds(600));
    EXPECT_EQ(receivedMessages(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(spooledFiles(), 0u);
}

TEST_F(LinuxErrorReportingClientTest, ARefusedReportIsDeletedAndTheRestStillGoOut) {
    // Only the first request gets the 400. The client treats it as final, deletes that report and
    // goes on to the next one.
    server_.enqueueResponse(400, "{\"detail\": \"bad envelope\"}");
    auto& client = start();
    message(client, "refused");
    message(client, "accepted");
    runtime_->runUntilIdle();
    EXPECT_EQ(receivedMessages(), (std::vector<std::string>{"refused", "accepted"}));
    EXPECT_EQ(spooledFiles(), 0u);
    // No retry follows: ten minutes later there are still only two requests.
    runtime_->advanceBy(seconds(600));
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(LinuxErrorReportingClientTest, ReportsSurviveARestartOfTheClient) {
    {
        auto c = config();
        // With the refusing server as endpoint, the first report stays in the spool after its
        // failed upload.
        c.endpointOverride = stoppedServer_.url(kPath);
        auto& client = start(c, curl_);
        message(client, "written to the spool");
        runtime_->runUntilIdle();
        // This capture is queued but not yet run. The count below shows that destroying the client
        // still writes it to the spool.
        message(client, "still in memory when the client goes");
        client_.reset();
    }
    EXPECT_EQ(spooledFiles(), 2u);

    // A new client on the same folder with the live endpoint sends both reports, oldest first.
    start();
    runtime_->runUntilIdle();
    EXPECT_EQ(
        receivedMessages(),
        (std::vector<std::string>{"written to the spool", "still in memory when the client goes"}));
}

TEST_F(LinuxErrorReportingClientTest, TheSpoolBoundDropsTheOldestReports) {
    auto c = config();
    c.endpointOverride = stoppedServer_.url(kPath);
    // Only three reports fit. Each report after the third pushes out the oldest, so reports 1 and
    // 2 go and 3 to 5 stay.
    c.spoolLimits.maxReports = 3;
    auto& client = start(c, curl_);
    for (int i = 1; i <= 5; ++i) {
        message(client, "report " + std::to_string(i));
        // Draining after every capture spools the reports one at a time, in capture order.
        runtime_->runUntilIdle();
    }
    EXPECT_EQ(spooledFiles(), 3u);
    EXPECT_EQ(client.spool().droppedCount(), 2u);
    client_.reset();

    start();
    runtime_->runUntilIdle();
    EXPECT_EQ(receivedMessages(), (std::vector<std::string>{"report 3", "report 4", "report 5"}));
}

TEST_F(LinuxErrorReportingClientTest, AFullCaptureQueueDropsTheOldestCaptures) {
    auto c = config();
    // At most three captures wait in the queue. Five captures made without draining drop the first
    // two at capture time, before any queued work runs.
    c.maxQueuedCaptures = 3;
    auto& client = start(c, curl_);
    for (int i = 1; i <= 5; ++i) {
        message(client, "capture " + std::to_string(i));
    }
    EXPECT_EQ(client.droppedCaptureCount(), 2u);
    runtime_->runUntilIdle();
    EXPECT_EQ(receivedMessages(),
              (std::vector<std::string>{"capture 3", "capture 4", "capture 5"}));
}

TEST_F(LinuxErrorReportingClientTest, CorruptSpoolFilesAreSkippedAndRemoved) {
    // These names have the report- prefix that spooledFiles counts: one file holds cut-off JSON
    // and one holds raw bytes.
    writeFile(std::filesystem::path(spoolDir()) / "report-00000000000000000001.json",
              "{\"event_id\": \"cut off");
    writeFile(std::filesystem::path(spoolDir()) / "report-00000000000000000002.json",
              std::string("\x00\xFF\x13", 3));
    auto& client = start();
    message(client, "fine");
    runtime_->runUntilIdle();
    // Neither damaged file leads to a request, and both are deleted.
    EXPECT_EQ(receivedMessages(), std::vector<std::string>{"fine"});
    EXPECT_EQ(spooledFiles(), 0u);
}

TEST_F(LinuxErrorReportingClientTest, AnUnwritableSpoolKeepsReportsInMemory) {
    // A regular file where the spool's parent folder should be.
    writeFile(temp_.path() / "state", "not a folder");
    // The report starts offline, and with no folder to write into it can wait only in memory.
    SwitchableHttpClient http(stoppedServer_.url(""));
    auto& client = start(config(), http);
    message(client, "kept in memory");
    runtime_->advanceBy(seconds(30));
    EXPECT_TRUE(server_.requests().empty());

    // Once requests reach the live server, a later retry sends the report kept in memory.
    http.switchTo(server_.url(""));
    runtime_->advanceBy(seconds(600));
    EXPECT_EQ(receivedMessages(), std::vector<std::string>{"kept in memory"});
}

TEST_F(LinuxErrorReportingClientTest, HostileInputBecomesValidBoundedJson) {
    // 200 levels of nested maps around one string.
    Value deep = "bottom";
    for (int i = 0; i < 200; ++i) {
        deep = ValueMap{{"level", std::move(deep)}};
    }
    ValueMap wide;
    // 10,000 keys of 100 bytes each, about 1 MB of extras.
    for (int i = 0; i < 10000; ++i) {
        wide.emplace("key" + std::to_string(i), std::string(100, 'w'));
    }
    const std::string huge(1024 * 1024, 'h');
    // Holds byte sequences that are not valid UTF-8. The expected strings below show each one
    // replaced by U+FFFD, in values and in keys alike.
    const std::string invalid = "bad \xC3\x28 bytes \xFF\xFE end";

    auto& client = start();
    client.setUser({"user-\xFF", std::string("a@b\x80"), std::nullopt, {{"nan", std::nan("")}}});
    client.captureMessage(invalid + huge, [&](ReportScope& scope) {
        scope.setTags({{"tag\xFF", invalid}});
        scope.setExtras({{"nan", std::numeric_limits<double>::quiet_NaN()},
                         {"inf", -std::numeric_limits<double>::infinity()},
                         {"huge", huge},
                         {"deep", deep},
                         {"wide", wide},
                         {"bad\xC0", invalid}});
    });
    runtime_->runUntilIdle();

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string payload = parseEnvelope(requests[0].body).payload;
    // All the oversized input is cut down so the whole event stays under 400 KiB.
    EXPECT_LT(payload.size(), 400u * 1024);
    // The strict parser refuses invalid UTF-8, so parsing is the check.
    const Json event = Json::parse(payload);
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_TRUE(event["message"].get<std::string>().starts_with("bad " + fffd + "( bytes " + fffd +
                                                                fffd + " end"));
    // Long strings, message and extras alike, are cut to at most 8192 bytes.
    EXPECT_LE(event["message"].get<std::string>().size(), 8192u);
    // NaN and infinity have no JSON form, so they become null, here and in the user data.
    EXPECT_TRUE(event["extra"]["nan"].is_null());
    EXPECT_TRUE(event["extra"]["inf"].is_null());
    EXPECT_LE(event["extra"]["huge"].get<std::string>().size(), 8192u);
    EXPECT_TRUE(event["extra"].contains("bad" + fffd));
    EXPECT_EQ(event["user"]["id"], "user-" + fffd);
    EXPECT_TRUE(event["user"]["data"]["nan"].is_null());
    EXPECT_EQ(event["tags"]["tag" + fffd], "bad " + fffd + "( bytes " + fffd + fffd + " end");
}

TEST_F(LinuxErrorReportingClientTest, ReportsAHangingMainQueueOnce) {
    auto c = config();
    client_ = std::make_unique<LinuxErrorReportingClient>(runtime_, curl_, c);
    auto o = options();
    o.enableAppHangTracking = true;
    client_->start(o);
    runtime_->runUntilIdle();

    // A main-queue task that advances the clock itself keeps the main queue busy for 3 s.
    runtime_->mainQueue()->async([this] { runtime_->advanceBy(seconds(3)); });
    runtime_->runUntilIdle();
    runtime_->advanceBy(seconds(10));  // turning normally again

    const auto events = receivedEvents();
    // The 3 s stall passes the 2000 ms threshold named in the message, and the stall gives a
    // single report, not one per check.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["message"], "App hanging for at least 2000 ms");
    EXPECT_EQ(events[0]["level"], "error");
    EXPECT_EQ(events[0]["tags"]["type"], "app_hang");
}

TEST_F(LinuxErrorReportingClientTest, ACorruptCrashRecordIsRemovedWithoutAReport) {
    // A file with the crash- prefix whose content the client cannot read as a crash record.
    writeFile(std::filesystem::path(spoolDir()) / "crash-1-deadbeef.record", "garbage\n");
    start();
    runtime_->runUntilIdle();
    EXPECT_TRUE(server_.requests().empty());
    // The unreadable record is deleted and nothing is sent for it.
    EXPECT_TRUE(filesIn(spoolDir(), "crash-").empty());
}

// Real threads: captures and user changes from many threads at once all reach the service,
// each exactly once. Waits for the server in real time, bounded, rather than on a virtual clock.
TEST(LinuxErrorReportingClientThreadsTest, CapturesFromManyThreadsAllArriveOnce) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20;
    TempDir temp;
    testing::LocalHttpServer server;
    CurlHttpClient http;
    // A runtime with real worker threads, so queued capture work runs at the same time as the
    // test's threads.
    auto runtime = DispatchRuntime::makeThreaded(std::make_shared<RunLoop>());
    LinuxErrorReportingClient::Config config;
    config.spoolDirectory = (temp.path() / "error-reports").string();
    config.endpointOverride = server.url(kPath);
    config.release = "tovalo@1.4.2+87";
    // Room for the whole burst: the uploader may fall behind, and no bound is under test here.
    config.spoolLimits.maxReports = 1000;
    {
        // The scope ends before runtime.reset(), so the client is destroyed while the workers
        // still run.
        LinuxErrorReportingClient client(runtime, http, config);
        ErrorReportingOptions options;
        options.dsn = kDsn;
        client.start(options);

        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&client, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    // setUser and captureMessage interleave across threads. The test checks
                    // delivery, not which user each event carries.
                    client.setUser({"device-" + std::to_string(t), std::nullopt, std::nullopt, {}});
                    client.captureMessage(std::to_string(t) + "/" + std::to_string(i), {});
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // Waits up to 30 real seconds for all 160 requests. The counts after it show that nothing
        // was dropped, either from the queue or from the spool.
        ASSERT_TRUE(server.waitForRequests(kThreads * kPerThread, std::chrono::seconds(30)));
        EXPECT_EQ(client.droppedCaptureCount(), 0u);
        EXPECT_EQ(client.spool().droppedCount(), 0u);
    }
    runtime.reset();  // joins the workers before the HTTP client and the server go

    std::set<std::string> messages;
    for (const auto& request : server.requests()) {
        messages.insert(parseEnvelope(request.body).event.value("message", "?"));
    }
    EXPECT_EQ(server.requests().size(), std::size_t{kThreads * kPerThread});
    // 160 distinct messages among 160 requests means every capture arrived exactly once.
    EXPECT_EQ(messages.size(), std::size_t{kThreads * kPerThread});
}

}  // namespace
}  // namespace tovalo
