/*
 * Tests the uploader that drains a report spool over HTTP. Every test puts JSON reports into a
 * real spool in a temporary folder and calls schedule(). A manual dispatch runtime then runs the
 * uploader's queued sends and timed retries only when the test drains it or moves its virtual
 * clock. The scripted HTTP client answers with the next queued status, or else its fallback, and
 * records every request, so sentIds can read each event id back out of the envelope header.
 * Between them the tests cover send order, which statuses delete or keep a report, capped
 * exponential back-off, corrupt reports and cancelling the retry.
 */
#include "telemetry/error_report_uploader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/manual_dispatch_runtime.h"
#include "error_report_test_support.h"
#include "platform/linux/error_report_envelope_json.h"
#include "telemetry/error_report_spool.h"

namespace tovalo {
namespace {

using error_report_testing::parseEnvelope;
using error_report_testing::ScriptedHttpClient;
using error_report_testing::spoolFolder;
using error_report_testing::TempDir;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kDsn = "https://0123456789abcdef0123456789abcdef@errors.example.com/42";
constexpr const char* kEndpoint = "https://errors.example.com/api/42/envelope/";

// An uploader over a spool in a temporary folder, an HTTP client that answers from a script,
// and virtual time: back-off of 5 s doubling up to 40 s.
class ErrorReportUploaderTest : public ::testing::Test {
  protected:
    ErrorReportUploaderTest() {
        ErrorReportUploader::Options options;
        options.endpoint = kEndpoint;
        // The uploader passes each stored report's text and its send time to this function, which
        // wraps them with the DSN into the three-line envelope that sentIds parses later.
        options.makeEnvelope = [](std::string_view stored, WallTime sentAt) {
            return makeErrorReportEnvelope(stored, kDsn, sentAt);
        };
        options.publicKey = kKey;
        options.initialBackoff = seconds(5);
        options.maxBackoff = seconds(40);
        // The uploader gets a serial queue from the manual runtime, so nothing it does runs until
        // a test calls runUntilIdle, advanceBy or advanceTo.
        uploader_ = std::make_unique<ErrorReportUploader>(
            runtime_->makeSerialQueue("upload"), http_, spool_, runtime_->clock(), options);
    }

    void addReport(const std::string& id) {
        // The id becomes the event_id in the envelope header, which is how sentIds tells reports
        // apart.
        spool_->add(R"({"event_id": ")" + id + R"(", "message": "m"})");
    }

    // The event ids of the requests made so far, in order.
    std::vector<std::string> sentIds() const {
        std::vector<std::string> ids;
        for (const auto& request : http_.requests()) {
            // A body that is not a three-line envelope parses to an empty header, so it shows up
            // as "?" instead of throwing.
            ids.push_back(parseEnvelope(request.body).header.value("event_id", "?"));
        }
        return ids;
    }

    std::size_t spooled() const { return spool_->list().size(); }

    std::shared_ptr<ManualDispatchRuntime> runtime_ = ManualDispatchRuntime::make();
    TempDir temp_;
    // This initialiser reads temp_, so spool_ has to stay declared after temp_. Members are
    // destroyed in reverse order, so uploader_ goes before the client, spool and runtime it was
    // built with.
    std::shared_ptr<ErrorReportSpool> spool_ =
        std::make_shared<ErrorReportSpool>(spoolFolder((temp_.path() / "spool").string()));
    ScriptedHttpClient http_;
    std::unique_ptr<ErrorReportUploader> uploader_;
};

TEST_F(ErrorReportUploaderTest, PostsEachReportOldestFirstAndDeletesWhatWasAccepted) {
    addReport("a1");
    addReport("b2");
    uploader_->schedule();
    EXPECT_TRUE(http_.requests().empty()) << "the caller's thread sends nothing";

    // Draining sends the reports in spool order, a1 then b2. The default fallback of 200 accepts
    // both, so both are deleted and counted as sent.
    runtime_->runUntilIdle();
    EXPECT_EQ(sentIds(), (std::vector<std::string>{"a1", "b2"}));
    EXPECT_EQ(spooled(), 0u);
    EXPECT_EQ(uploader_->stats().sent, 2u);

    const HttpRequest request = http_.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, kEndpoint);
    // The auth header carries the configured public key next to a fixed client string.
    EXPECT_EQ(request.headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Content-Type", "application/x-tovalo-envelope"},
                  {"X-Tovalo-Auth", std::string("key=") + kKey + ", client=tovalo-native/1.0"}}));
}

TEST_F(ErrorReportUploaderTest, WhatTheServiceAnswersDecidesWhetherAReportStays) {
    const struct {
        long status;
        bool kept;
    } cases[] = {
        {200, false}, {202, false},                                          // accepted
        {400, false}, {401, false}, {413, false},                            // can never succeed
        {0, true},    {408, true},  {429, true},  {500, true}, {503, true},  // try again later
    };
    // Every case starts from an empty spool and queues exactly one scripted status. Only the first
    // attempt sees that status, and any retry falls through to the fallback of 200.
    for (const auto& c : cases) {
        for (const auto& entry : spool_->list()) {
            spool_->remove(entry);
        }
        http_.respond(c.status);
        addReport("r");
        uploader_->schedule();
        runtime_->runUntilIdle();
        // 2xx and the permanent client errors 400, 401 and 413 delete the report at once. Status 0
        // (the scripted connection error), 408, 429 and 5xx keep it for a retry.
        EXPECT_EQ(spooled(), c.kept ? 1u : 0u) << "status " << c.status;
        // Let any retry go through (the fallback answer is 200) before the next case.
        runtime_->advanceBy(seconds(60));
        EXPECT_EQ(spooled(), 0u) << "status " << c.status;
    }
}

TEST_F(ErrorReportUploaderTest, BacksOffExponentiallyUpToTheCapAndStartsOverAfterSuccess) {
    http_.setFallback(503);
    addReport("a1");
    uploader_->schedule();
    runtime_->runUntilIdle();
    // The first attempt goes out as soon as the queue drains; the 503 fallback makes it and every
    // later attempt fail.
    ASSERT_EQ(http_.requests().size(), 1u);

    // Retries 5, 10, 20, 40, 40 s after each failure: at 5, 15, 35, 75, 115 s.
    const int retryTimes[] = {5, 15, 35, 75, 115};
    const TimePoint start = runtime_->now();
    std::size_t expected = 1;
    // For each due time, 1 ms before shows no new request and the exact time shows one more. For
    // example, the third retry comes at 5 + 10 + 20 = 35 s.
    for (const int at : retryTimes) {
        runtime_->advanceTo(start + seconds(at) - milliseconds(1));
        EXPECT_EQ(http_.requests().size(), expected) << "before " << at << " s";
        runtime_->advanceTo(start + seconds(at));
        EXPECT_EQ(http_.requests().size(), ++expected) << "at " << at << " s";
    }

    // New reports while backing off wait for the retry instead of hammering the service.
    addReport("b2");
    uploader_->schedule();
    runtime_->runUntilIdle();
    // After the five retries expected is 6. Scheduling during back-off adds no request.
    EXPECT_EQ(http_.requests().size(), expected);

    http_.setFallback(200);
    // The wait is still at the 40 s cap after the failure at 115 s, so the next retry comes 40 s
    // later. It now succeeds, sends both reports, and resets the wait to the initial 5 s.
    runtime_->advanceBy(seconds(40));
    EXPECT_EQ(spooled(), 0u);
    EXPECT_EQ(uploader_->nextBackoff(), seconds(5));
    EXPECT_FALSE(uploader_->isBackingOff());
}

TEST_F(ErrorReportUploaderTest, DeletesACorruptReportWithoutSendingItAndGoesOn) {
    // This text is not valid JSON. The uploader deletes it without a request and counts it as
    // corrupt, and the valid report behind it still goes out.
    spool_->add("{\"truncated");
    addReport("ok");
    uploader_->schedule();
    runtime_->runUntilIdle();
    EXPECT_EQ(sentIds(), std::vector<std::string>{"ok"});
    EXPECT_EQ(spooled(), 0u);
    EXPECT_EQ(uploader_->stats().corrupt, 1u);
}

TEST_F(ErrorReportUploaderTest, DestroyingTheUploaderCancelsItsRetry) {
    http_.respond(500);
    addReport("a1");
    uploader_->schedule();
    runtime_->runUntilIdle();
    // The 500 armed a retry. Destroying the uploader drops that retry, so after 600 more virtual
    // seconds there is still one request and the report is still on disk for a later uploader.
    uploader_.reset();
    runtime_->advanceBy(seconds(600));
    EXPECT_EQ(http_.requests().size(), 1u);
    EXPECT_EQ(spooled(), 1u);
}

}  // namespace
}  // namespace tovalo
