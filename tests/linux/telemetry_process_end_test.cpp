// The telemetry clients when the process ends without destroying them: an uncaught exception
// (terminate, then abort) and exit() called by a library that gives up (as Qt's X11 plugin does
// when the X server goes away). Each case runs in a forked child that really ends that way;
// the parent then looks at what the child left on disk and starts the next run's client.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/manual_dispatch_runtime.h"
#include "error_report_test_support.h"
#include "platform/linux/analytics_journal.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/linux_analytics_client.h"
#include "platform/linux/linux_error_reporting_client.h"
#include "platform/linux/terminate_handler_hooks.h"
#include "support/local_http_server.h"
#include "telemetry/analytics_tracker.h"
#include "telemetry/error_reporter.h"

namespace tovalo {
namespace {

using error_report_testing::filesIn;
using error_report_testing::Json;
using error_report_testing::parseEnvelope;
using error_report_testing::ScriptedHttpClient;
using error_report_testing::TempDir;

constexpr const char* kDsn = "https://0123456789abcdef0123456789abcdef@errors.example.com/42";

class TelemetryProcessEndTest : public ::testing::Test {
  protected:
    // The child writes where the parent looks, so it must be a fork of this very process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    std::string spoolDir() const { return (temp_.path() / "error-reports").string(); }
    std::string analyticsDir() const { return (temp_.path() / "analytics").string(); }

    LinuxErrorReportingClient::Config reportingConfig(std::string endpoint) const {
        LinuxErrorReportingClient::Config config;
        config.spoolDirectory = spoolDir();
        config.endpointOverride = std::move(endpoint);
        config.release = "tovalo@1.0+7";
        return config;
    }

    // The events the next run's client sends to a local server.
    std::vector<Json> sentAtTheNextStart() const {
        testing::LocalHttpServer server;
        auto runtime = ManualDispatchRuntime::make();
        CurlHttpClient http;
        LinuxErrorReportingClient next(runtime, http, reportingConfig(server.url("/api/42/")));
        ErrorReportingOptions options;
        options.dsn = kDsn;
        next.start(options);
        runtime->runUntilIdle();
        std::vector<Json> events;
        for (const auto& request : server.requests()) {
            events.push_back(parseEnvelope(request.body).event);
        }
        return events;
    }

    TempDir temp_;
};

// The report of an uncaught exception is on disk before the handler that was installed earlier
// runs and the process aborts, together with what was still waiting in memory, and the next
// start sends it. The abort itself is not reported a second time.
TEST_F(TelemetryProcessEndTest, AnUncaughtExceptionIsStoredBeforeTheAbortAndSentAtTheNextStart) {
    EXPECT_EXIT(
        {
            auto runtime = ManualDispatchRuntime::make();  // never drained: nothing runs queued
            ScriptedHttpClient http;
            LinuxErrorReportingClient client(runtime, http, reportingConfig("http://unused/"));
            TerminateHandlerHooks hooks;
            ErrorReporter reporter(client, hooks, kDsn);
            reporter.start();
            reporter.installExceptionHandler();
            reporter.capture("Still in memory", ReportLevel::warning, std::nullopt,
                             {{"operation", "Test.queued"}});
            std::thread([] { throw std::runtime_error("boom"); }).join();
        },
        // The runtime's default terminate function, the handler before ours, has its say last.
        ::testing::KilledBySignal(SIGABRT),
        "instance of 'std::runtime_error'\n +what\\(\\): +boom");
    EXPECT_EQ(filesIn(spoolDir(), "report-").size(), 2u);
    EXPECT_TRUE(filesIn(spoolDir(), "crash-").empty()) << "the abort left a second record";

    const auto events = sentAtTheNextStart();
    ASSERT_EQ(events.size(), 2u);
    const Json& fatal = events[0];
    EXPECT_EQ(fatal["message"], ErrorReporter::uncaughtExceptionMessage);
    EXPECT_EQ(fatal["level"], "fatal");
    EXPECT_EQ(fatal["tags"], (Json{{"type", "uncaught_exception"}}));
    EXPECT_EQ(fatal["extra"]["exception_name"], "std::runtime_error");
    EXPECT_EQ(fatal["extra"]["reason"], "boom");
    EXPECT_FALSE(fatal["extra"]["call_stack"].empty());
    EXPECT_EQ(fatal["release"], "tovalo@1.0+7");
    EXPECT_EQ(events[1]["message"], "Still in memory");
    EXPECT_EQ(events[1]["level"], "warning");
}

// exit(1) skips every destructor; what the clients still held in memory reaches the disk anyway
// and the next run finds it.
TEST_F(TelemetryProcessEndTest, ExitKeepsTheReportsAndEventsStillInMemory) {
    EXPECT_EXIT(
        {
            // Never drained: nothing runs queued. Each client has its own, so that one client's
            // exit work does not run the other's queue.
            auto reportingRuntime = ManualDispatchRuntime::make();
            auto analyticsRuntime = ManualDispatchRuntime::make();
            ScriptedHttpClient http;
            LinuxErrorReportingClient reporting(reportingRuntime, http,
                                                reportingConfig("http://unused/"));
            ErrorReportingOptions options;
            options.dsn = kDsn;
            reporting.start(options);
            LinuxAnalyticsClient::Settings settings;
            settings.stateDirectory = analyticsDir();
            settings.deviceSeed = "seed";
            LinuxAnalyticsClient analytics(analyticsRuntime, http, settings);
            AnalyticsTracker tracker(analytics, "0123456789abcdef0123456789abcdef");
            tracker.configure();
            for (const char* text : {"first", "second", "third"}) {
                reporting.captureMessage(text, {});
                tracker.track(std::string("Test - ") + text);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(1), "");

    EXPECT_EQ(filesIn(spoolDir(), "report-").size(), 3u);
    const auto journal = makeAnalyticsJournal(analyticsDir() + "/events.journal", 100);
    journal->load();
    ASSERT_EQ(journal->size(), 3u);
    EXPECT_NE(journal->peek(1)[0].json.find("\"Test - first\""), std::string::npos);

    std::vector<std::string> messages;
    for (const auto& event : sentAtTheNextStart()) {
        messages.push_back(event.value("message", "?"));
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
}  // namespace tovalo
