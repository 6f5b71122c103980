// Nothing leaves the machine unless the deployment says where to. The telemetry clients are
// wired as the program wires them, from the configuration its layers give (build, file,
// environment), and driven as the program drives them; the HTTP port records every call.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/manual_dispatch_runtime.h"
#include "error_report_test_support.h"
#include "platform/linux/analytics_journal.h"
#include "platform/linux/linux_analytics_client.h"
#include "platform/linux/linux_error_reporting_client.h"
#include "platform/linux/telemetry_config.h"
#include "platform/sim/sim_uncaught_exception_hooks.h"
#include "telemetry/analytics_tracker.h"
#include "telemetry/error_reporter.h"

namespace tovalo {
namespace {

using error_report_testing::filesIn;
using error_report_testing::ScriptedHttpClient;
using error_report_testing::TempDir;
using Environment = std::map<std::string, std::string>;

// Captures happen at i = 0, 100, …, 900, so 10 reports are made; with a spool limit of 5, an
// unsent spool must end at exactly 5 files.
constexpr std::size_t kMaxReports = 5;
constexpr std::size_t kMaxEvents = 60;  // more than a batch: a full batch asks for an upload
// A thousand tracks, far past kMaxEvents, so an analytics queue that never uploads has to drop
// events to stay at 60.
constexpr int kCalls = 1000;

// The map is moved into the closure, so the lookup outlives the caller's map; a missing name gives
// nullopt rather than an empty string, so unset and set-but-empty stay distinct.
TelemetryConfig::EnvironmentLookup lookupIn(Environment environment) {
    return [environment = std::move(environment)](const char* name) {
        auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

TEST(TelemetryWithoutEndpointsTest, OnlyWhatADeploymentConfiguredIsSentAndTheRestStaysBounded) {
#ifndef TOVALO_DEFAULT_TELEMETRY_BUILD
    // Runs only in builds defining TOVALO_DEFAULT_TELEMETRY_BUILD; any other build is skipped.
    GTEST_SKIP() << "this build names telemetry endpoints";
#endif
    // Each case names the environment the deployment gives and whether report and event traffic is
    // expected; the last case sets an endpoint override and a server URL but no DSN or token.
    const struct {
        const char* name;
        Environment environment;
        bool sendsReports;
        bool sendsEvents;
    } cases[] = {
        {"nothing configured", {}, false, false},
        {"error reporting configured",
         {{"TOVALO_ERROR_REPORTING_DSN",
           "https://0123456789abcdef0123456789abcdef@errors.example.test/42"}},
         true,
         false},
        {"analytics configured",
         {{"TOVALO_ANALYTICS_TOKEN", "0123456789abcdef0123456789abcdef"},
          {"TOVALO_ANALYTICS_SERVER_URL", "https://analytics.example.test"}},
         false,
         true},
        {"an endpoint or a server alone names no project",
         {{"TOVALO_ERROR_REPORTING_ENDPOINT", "https://errors.example.test/in"},
          {"TOVALO_ANALYTICS_SERVER_URL", "https://analytics.example.test"}},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temp directory per case keeps one case's spool files and journal from counting
        // in the next.
        TempDir temp;
        const std::string spool = (temp.path() / "state" / "error-reports").string();
        const std::string journal =
            (temp.path() / "state" / "analytics" / "events.journal").string();
        // The manual runtime moves time only through advanceBy, so every timed flush and retry
        // happens at the single advance below.
        auto runtime = ManualDispatchRuntime::make();
        ScriptedHttpClient http;
        {
            // The clients sit in this inner scope so they are destroyed before the requests are
            // counted and before the journal is reopened from disk.
            const TelemetryConfig config =
                TelemetryConfig::load((temp.path() / "config").string(), lookupIn(c.environment));
            LinuxErrorReportingClient::Config reportingConfig;
            reportingConfig.spoolDirectory = spool;
            // Only the endpoint override and server URL go into the clients; the DSN and token
            // reach ErrorReporter and AnalyticsTracker below.
            reportingConfig.endpointOverride = config.errorReportingEndpointOverride;
            reportingConfig.spoolLimits.maxReports = kMaxReports;
            LinuxErrorReportingClient reporting(runtime, http, reportingConfig);
            LinuxAnalyticsClient::Settings analyticsSettings;
            analyticsSettings.stateDirectory = (temp.path() / "state" / "analytics").string();
            analyticsSettings.defaultServerUrl = config.analyticsServerUrl;
            analyticsSettings.maxQueuedEvents = kMaxEvents;
            LinuxAnalyticsClient analytics(runtime, http, analyticsSettings);
            sim::SimUncaughtExceptionHooks hooks;
            ErrorReporter reporter(reporting, hooks, config.errorReportingDsn);
            AnalyticsTracker tracker(analytics, config.analyticsToken);

            // Driven in the program's order: reporter started, tracker configured and identified,
            // then the events and captures.
            reporter.start();
            tracker.configure();
            tracker.identify("device-1", ValueMap{{"app_version", "1.0"}},
                             ValueMap{{"app_build", "7"}});
            for (int i = 0; i < kCalls; ++i) {
                tracker.track("App - Launch", {{"n", i}});
                if (i % 100 == 0) {
                    reporter.capture(Error{"org.tovalo.test", i, "failed"}, ReportLevel::error,
                                     std::nullopt, {{"operation", "Test.run"}});
                }
            }
            runtime->advanceBy(seconds(3600));  // every flush interval and retry passes
        }

        std::size_t reportRequests = 0;
        std::size_t eventRequests = 0;
        // A URL containing "/envelope/" counts as a report request; everything else, identify
        // calls included, counts as an event request.
        for (const auto& request : http.requests()) {
            (request.url.find("/envelope/") != std::string::npos ? reportRequests
                                                                 : eventRequests)++;
        }
        // Only whether any request was made is compared, not how many.
        EXPECT_EQ(reportRequests > 0, c.sendsReports);
        EXPECT_EQ(eventRequests > 0, c.sendsEvents);
        if (!c.sendsReports) {
            EXPECT_EQ(filesIn(spool, "report-").size(), kMaxReports) << "kept, within the bound";
        }
        if (!c.sendsEvents) {
            // The journal is read back from disk after the clients are gone, so the count is what
            // was actually persisted.
            const auto kept = makeAnalyticsJournal(journal, kCalls);
            kept->load();
            EXPECT_EQ(kept->size(), kMaxEvents) << "kept, within the bound";
            // Sixty stored events must also stay under 128 KiB on disk.
            EXPECT_LT(std::filesystem::file_size(journal), 128u * 1024);
        }
    }
}

}  // namespace
}  // namespace tovalo
