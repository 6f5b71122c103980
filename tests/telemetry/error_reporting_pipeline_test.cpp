/*
 * Exercises ErrorReportingPipeline on ports kept in memory: a spool folder as a map, a line format
 * writing level|message|release|environment|user|os, a fixed machine context, a scripted crash
 * recorder, and an HTTP client that fails the test if called. makePipeline wires these into Ports
 * and a Config that sets only the spool folder and release; start then pulls earlier crashes from
 * the recorder, and each capture ends up as a stored line the tests read back through
 * pipeline.spool(). The runtime is manual, so queued work runs only inside runUntilIdle.
 */
#include "telemetry/error_reporting_pipeline.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/manual_dispatch_runtime.h"

namespace tovalo {
namespace {

// A spool folder in memory: the pipeline's stored reports, as the format wrote them.
class MemorySpoolDirectory final : public SpoolDirectory {
  public:
    const std::string& path() const override { return path_; }
    bool create() override { return true; }
    std::vector<File> list() override {
        std::lock_guard lock(mutex_);
        std::vector<File> files;
        for (const auto& [name, contents] : files_) {
            // Every stored name is listed with its size; the two flags are the same for every
            // entry.
            files.push_back({name, false, true, contents.size()});
        }
        return files;
    }
    std::unique_ptr<StagedFile> stage(const std::string& prefix,
                                      std::string_view contents) override {
        std::lock_guard lock(mutex_);
        // Staged names are the prefix plus a running counter, so the first stage with prefix "p"
        // is "p1" and no two stages collide.
        const std::string name = prefix + std::to_string(++staged_);
        files_[name] = std::string(contents);
        // The returned Staged removes its name when destroyed, so only a name it was linked to
        // survives.
        return std::make_unique<Staged>(*this, name);
    }
    LinkResult link(const std::string& from, const std::string& to) override {
        std::lock_guard lock(mutex_);
        // A link never overwrites: an existing target gives nameTaken and the earlier report
        // stays.
        if (files_.contains(to)) {
            return LinkResult::nameTaken;
        }
        // Linking copies the contents under the new name; the staged name stays until its Staged
        // object is destroyed.
        files_[to] = files_.at(from);
        return LinkResult::linked;
    }
    void remove(const std::string& name) override {
        std::lock_guard lock(mutex_);
        files_.erase(name);
    }
    void sync() override {}
    std::optional<std::string> read(const std::string& name, std::size_t maxBytes) override {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(name);
        // A missing file or one larger than maxBytes gives nullopt, which stored() shows as
        // "<unreadable>".
        if (it == files_.end() || it->second.size() > maxBytes) {
            return std::nullopt;
        }
        return it->second;
    }

  private:
    class Staged final : public StagedFile {
      public:
        Staged(MemorySpoolDirectory& folder, std::string name)
            : folder_(folder), name_(std::move(name)) {}
        // Ends the staging: after a successful linkTo only the linked copy remains in the folder.
        ~Staged() override { folder_.remove(name_); }
        LinkResult linkTo(const std::string& name) override { return folder_.link(name_, name); }

      private:
        MemorySpoolDirectory& folder_;
        std::string name_;
    };

    const std::string path_ = "/memory/error-reports";
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    int staged_ = 0;
};

// Stores what a test needs to read back: level, message, release, environment, user, the
// machine's os name.
class LineFormat final : public ErrorReportFormat {
  public:
    std::string storedForm(const ErrorReportEvent& event) const override {
        std::string os;
        if (const auto it = event.contexts.find("os"); it != event.contexts.end()) {
            // Reads the "name" of the "os" context the pipeline copied from the machine, so the
            // last field shows whether machine contexts reached the event.
            os = it->second.asMap()->at("name").asString().value_or("");
        }
        return std::string(reportLevelName(event.level)) + "|" + event.message.value_or("") + "|" +
               event.release + "|" + event.environment + "|" +
               (event.user ? event.user->userId : "") + "|" + os;
    }
    std::optional<ErrorReportEnvelope> envelope(std::string_view, std::string_view,
                                                WallTime) const override {
        // No envelope is ever built, so nothing is ready for upload.
        return std::nullopt;
    }
};

class FixedMachine final : public MachineDetails {
  public:
    ValueMap reportContexts() const override {
        // The only context: an "os" map whose name LineFormat writes as the last field.
        return {{"os", Value(ValueMap{{"name", Value(std::string("TestOS"))}})}};
    }
};

class ScriptedCrashRecorder final : public CrashRecorder {
  public:
    bool installSucceeds = true;
    std::vector<std::string> earlierCrashes;  // messages of crashes earlier runs recorded
    std::vector<std::string> calls;
    std::optional<ReportUser> scopeUser;

    bool install() override {
        calls.push_back("install");
        return installSucceeds;
    }
    void uninstall() override { calls.push_back("uninstall"); }
    // A record path exists only when the install succeeded, which crashRecordPath is expected to
    // echo.
    std::string recordPath() const override { return installSucceeds ? "crash-1.record" : ""; }
    void setScope(const std::string&, const std::string&,
                  const std::optional<ReportUser>& user) override {
        // Keeps the user the pipeline passes on, so a test can check it reached the recorder.
        scopeUser = user;
    }
    void noteFatalReportStored() override { calls.push_back("fatal stored"); }
    void takeEarlierCrashes(const std::function<ErrorReportEvent()>& defaults,
                            const std::function<void(const ErrorReportEvent&)>& report) override {
        // Each earlier crash becomes a fatal event built on the pipeline's current defaults, so
        // release, environment and user come from this run.
        for (const auto& message : earlierCrashes) {
            ErrorReportEvent event = defaults();
            event.level = ReportLevel::fatal;
            event.message = message;
            report(event);
        }
        // Cleared after reporting, so a second call reports nothing again.
        earlierCrashes.clear();
    }
};

class NoHttpClient final : public HttpClient {
  public:
    HttpResponse perform(const HttpRequest&) override {
        // Any request fails the test: with no DSN configured nothing may be uploaded.
        ADD_FAILURE() << "nothing may be sent without a DSN";
        return {};
    }
};

class ErrorReportingPipelineTest : public ::testing::Test {
  protected:
    // Built from the fixture's current folder and recorder, so a test that replaces either before
    // calling gets the new ones.
    std::unique_ptr<ErrorReportingPipeline> makePipeline() {
        ErrorReportingPipeline::Ports ports;
        ports.spoolDirectory = folder;
        ports.format = std::make_shared<LineFormat>();
        ports.machine = std::make_shared<FixedMachine>();
        ports.crashRecorder = recorder;
        ErrorReportingPipeline::Config config;
        config.spoolDirectory = folder->path();
        // Appears as the third field of every stored line.
        config.release = "tovalo@2.0+7";
        return std::make_unique<ErrorReportingPipeline>(runtime, http, std::move(ports), config);
    }

    static ErrorReportingOptions options() {
        ErrorReportingOptions result;
        result.environment = "production";
        // With the crash handler enabled, start installs the recorder and asks it for earlier
        // crashes.
        result.enableCrashHandler = true;
        return result;
    }

    std::vector<std::string> stored(ErrorReportingPipeline& pipeline) {
        std::vector<std::string> reports;
        for (const auto& entry : pipeline.spool().list()) {
            // Reads each listed entry; one that cannot be read is kept as "<unreadable>" so the
            // vector still lines up with the listing.
            reports.push_back(pipeline.spool().read(entry).value_or("<unreadable>"));
        }
        return reports;
    }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<MemorySpoolDirectory> folder = std::make_shared<MemorySpoolDirectory>();
    // Shared with the pipeline, so a test can read the recorded calls after the pipeline is gone.
    std::shared_ptr<ScriptedCrashRecorder> recorder = std::make_shared<ScriptedCrashRecorder>();
    NoHttpClient http;
};

TEST_F(ErrorReportingPipelineTest, EarlierCrashesBecomeReportsInTheFormatWithThisRunsDefaults) {
    recorder->earlierCrashes = {"Fatal signal SIGSEGV", "Fatal signal SIGABRT"};
    auto pipeline = makePipeline();
    ReportUser user;
    user.userId = "u-1";
    // The user is set before start, yet must show up both in the earlier crashes and in the
    // recorder's scope.
    pipeline->setUser(user);
    pipeline->start(options());
    // Storing the earlier crashes is queued work, done here.
    runtime->runUntilIdle();

    EXPECT_EQ(stored(*pipeline),
              (std::vector<std::string>{
                  "fatal|Fatal signal SIGSEGV|tovalo@2.0+7|production|u-1|TestOS",
                  "fatal|Fatal signal SIGABRT|tovalo@2.0+7|production|u-1|TestOS"}));
    EXPECT_EQ(pipeline->crashRecordPath(), "crash-1.record");
    ASSERT_TRUE(recorder->scopeUser);
    EXPECT_EQ(recorder->scopeUser->userId, "u-1");
}

TEST_F(ErrorReportingPipelineTest, OnlyTheRecorderThisPipelineInstalledIsToldAndUninstalled) {
    // The calls each case expects from the recorder across start, one fatal capture and
    // destruction.
    const struct {
        const char* name;
        bool installSucceeds;
        std::vector<std::string> calls;
        std::string recordPath;
    } cases[] = {
        {"installed here", true, {"install", "fatal stored", "uninstall"}, "crash-1.record"},
        {"owned by another client", false, {"install"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder and folder per case, so calls and stored reports start empty.
        recorder = std::make_shared<ScriptedCrashRecorder>();
        recorder->installSucceeds = c.installSucceeds;
        folder = std::make_shared<MemorySpoolDirectory>();
        auto pipeline = makePipeline();
        pipeline->start(options());
        runtime->runUntilIdle();
        // A fatal capture is stored before the call returns, without the queue turning.
        pipeline->captureMessage("terminate called",
                                 [](ReportScope& scope) { scope.setLevel(ReportLevel::fatal); });
        // The fatal capture has no user field because no user was set in this test.
        EXPECT_EQ(
            stored(*pipeline),
            (std::vector<std::string>{"fatal|terminate called|tovalo@2.0+7|production||TestOS"}));
        EXPECT_EQ(pipeline->crashRecordPath(), c.recordPath);
        // Destroying the pipeline and then running the queue lets any uninstall it queued happen
        // before the calls are compared.
        pipeline.reset();
        runtime->runUntilIdle();
        EXPECT_EQ(recorder->calls, c.calls);
    }
}

TEST_F(ErrorReportingPipelineTest, WithoutACrashRecorderReportsStillGoToTheSpool) {
    // A null recorder goes into the ports, so the pipeline runs without a crash handler.
    recorder = nullptr;
    auto pipeline = makePipeline();
    pipeline->start(options());
    // A null scope callback leaves the level at its default, which the stored line shows as
    // "error".
    pipeline->captureMessage("disk full", nullptr);
    runtime->runUntilIdle();
    EXPECT_EQ(stored(*pipeline),
              (std::vector<std::string>{"error|disk full|tovalo@2.0+7|production||TestOS"}));
    // Without a recorder there is no record path.
    EXPECT_EQ(pipeline->crashRecordPath(), "");
}

}  // namespace
}  // namespace tovalo
