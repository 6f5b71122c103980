// Every way of asking the real `tovalo` to end runs its orderly quit, as the tray's Quit does:
// SIGTERM (`kill`, `systemctl --user stop`, logind at logout), SIGINT (Ctrl-C), SIGHUP (the
// terminal or session went away) and `tovalo ctl quit` close every pinned window, leave the
// analytics journal and the error-report spool whole for their own readers, and exit 0. Each
// test starts its own tovalo, since it ends it; telemetry goes to a local server of the test.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "e2e/program_run.h"
#include "e2e/tovalo_desktop_fixture.h"
#include "platform/linux/analytics_journal.h"
#include "platform/linux/file_spool_directory.h"
#include "support/local_http_server.h"
#include "telemetry/error_report_spool.h"

namespace tovalo::testing {
namespace {

namespace fs = std::filesystem;

// Generous: the program itself gives up on a quit after five seconds.
constexpr auto kEndGuard = 15s;

class TovaloQuitTest : public TovaloDesktopTest {
  protected:
    static void SetUpTestSuite() { startDesktop(); }

    // tovalo running with `source`, an xterm, pinned and mirrored: what a quit must tidy up.
    // Null (with the failure reported) when any step of that fails.
    std::unique_ptr<ProgramRun> launchWithAPinnedWindow(xcb_window_t& source) {
        auto environment = session_->environment();
        const std::string key(32, '7');
        environment.push_back("TOVALO_ERROR_REPORTING_DSN=http://" + key +
                              "@127.0.0.1:" + std::to_string(telemetryServer_.port()) + "/1");
        environment.push_back("TOVALO_ERROR_REPORTING_ENDPOINT=" +
                              telemetryServer_.url("/api/1/envelope/"));
        environment.push_back("TOVALO_ANALYTICS_TOKEN=" + key);
        environment.push_back("TOVALO_ANALYTICS_SERVER_URL=" + telemetryServer_.url(""));
        auto tovalo =
            std::make_unique<ProgramRun>(std::vector<std::string>{TOVALO_BINARY}, environment);
        if (!tovalo->started() ||
            !session_->waitUntil([] { return ctl({"status"}).exitCode == 0; }, 30s)) {
            ADD_FAILURE() << "tovalo did not start\n" << tovalo->standardError();
            return nullptr;
        }
        source = startXterm("50x10+100+100");
        if (source == XCB_WINDOW_NONE || ctl({"pin", std::to_string(source)}).exitCode != 0 ||
            !session_->waitUntil([&] { return overlayCovers(source); }, 10s)) {
            ADD_FAILURE() << "the xterm was not pinned: " << describeOverlays(source);
            return nullptr;
        }
        return tovalo;
    }

    // The end of an orderly quit: exit code 0, the pinned window closed on the way.
    // `took` is the time from the request to the end, as the one who asked saw it.
    void expectOrderlyEnd(ProgramRun& tovalo, const std::optional<ProgramRun::End>& end,
                          std::chrono::milliseconds took, xcb_window_t source,
                          const std::string& how) {
        ASSERT_TRUE(end.has_value())
            << "tovalo still runs " << kEndGuard.count() << " s after " << how << "\n"
            << tovalo.standardError();
        EXPECT_TRUE(end->exited() && end->exitCode() == 0)
            << how << " ended tovalo with " << end->describe() << "\n"
            << tovalo.standardError();
        std::cout << "[ measured ] " << how << ": tovalo ended " << took.count()
                  << " ms after it\n";
        RecordProperty("end_ms_" + how, static_cast<int>(took.count()));
#ifndef TOVALO_NO_DEBUG_LOG
        // The termination steps closed the pinned window (the line its close writes).
        EXPECT_NE(tovalo.standardError().find("[PinnedWindow] close completed window_id=" +
                                              std::to_string(source)),
                  std::string::npos)
            << tovalo.standardError();
#endif
        expectTelemetryWhole();
    }

    // The journal ends with a whole record line and reads back with the launch event; every
    // spooled report reads back, and reading the spool finds nothing half-written to remove.
    void expectTelemetryWhole() {
        const fs::path state = session_->home() / ".local/state/tovalo";
        const fs::path journal = state / "analytics/events.journal";
        const std::string text = test_support::readFile(journal.string());
        ASSERT_FALSE(text.empty()) << "no analytics journal at " << journal;
        EXPECT_EQ(text.back(), '\n') << "the journal ends in a partial line";
        const auto queue = makeAnalyticsJournal(journal.string(), 1000);
        queue->load();
        const auto records = queue->peek(1000);
        EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& record) {
            return record.json.find("\"App - Launch\"") != std::string::npos;
        })) << text;

        const fs::path reports = state / "error-reports";
        const auto filesBefore = test_support::filesIn(reports);
        ErrorReportSpool spool(std::make_shared<FileSpoolDirectory>(reports.string()));
        for (const auto& entry : spool.list()) {
            EXPECT_TRUE(spool.read(entry).has_value()) << "report " << entry.sequence;
        }
        EXPECT_EQ(test_support::filesIn(reports), filesBefore)
            << "the spool held half-written files";
    }

    LocalHttpServer telemetryServer_;
};

TEST_F(TovaloQuitTest, ASignalToEndRunsTheOrderlyQuitAndExitsZero) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string name = signal == SIGTERM  ? "SIGTERM"
                                 : signal == SIGINT ? "SIGINT"
                                                    : "SIGHUP";
        SCOPED_TRACE(name);
        xcb_window_t source = XCB_WINDOW_NONE;
        auto tovalo = launchWithAPinnedWindow(source);
        ASSERT_NE(tovalo, nullptr);

        ASSERT_EQ(::kill(tovalo->pid(), signal), 0);
        const auto end = tovalo->waitForEnd(kEndGuard);

        expectOrderlyEnd(*tovalo, end, end ? end->after : kEndGuard, source, name);
    }
}

TEST_F(TovaloQuitTest, MoreSignalsWhileQuittingNeitherHangNorCrashIt) {
    xcb_window_t source = XCB_WINDOW_NONE;
    auto tovalo = launchWithAPinnedWindow(source);
    ASSERT_NE(tovalo, nullptr);

    for (const int signal : {SIGTERM, SIGTERM, SIGINT, SIGHUP, SIGTERM}) {
        ::kill(tovalo->pid(), signal);
    }
    const auto end = tovalo->waitForEnd(kEndGuard);

    expectOrderlyEnd(*tovalo, end, end ? end->after : kEndGuard, source, "five signals");
}

TEST_F(TovaloQuitTest, CtlQuitAnswersOnceTovaloHasEndedInOrder) {
    xcb_window_t source = XCB_WINDOW_NONE;
    auto tovalo = launchWithAPinnedWindow(source);
    ASSERT_NE(tovalo, nullptr);

    const auto asked = std::chrono::steady_clock::now();
    const auto quit = ctl({"quit"});
    const auto answered = std::chrono::steady_clock::now();

    EXPECT_EQ(quit.exitCode, 0);
    EXPECT_EQ(quit.output, "tovalo has quit\n");
    // It answers only once tovalo has left the bus, which it does last.
    const auto end = tovalo->waitForEnd(kEndGuard);
    expectOrderlyEnd(*tovalo, end,
                     std::chrono::duration_cast<std::chrono::milliseconds>(answered - asked),
                     source, "ctl quit");
    const auto again = ctl({"quit"});
    EXPECT_EQ(again.exitCode, 3) << "nothing left to quit";
}

}  // namespace
}  // namespace tovalo::testing
