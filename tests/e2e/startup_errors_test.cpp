// `tovalo` where it cannot work: without a usable X display, and `tovalo ctl` without a session
// bus. Each says in one line what is wrong (and how to try Tovalo instead), ends by itself with
// a non-zero exit code, never by a signal or with a core dump, and shows none of Qt's
// platform-plugin text.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "e2e/program_run.h"

extern char** environ;

namespace tovalo::testing {
namespace {

using namespace std::chrono_literals;

// This process's environment without the variables named.
std::vector<std::string> environmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string value(*entry);
        const std::string name = value.substr(0, value.find('='));
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            environment.push_back(value);
        }
    }
    return environment;
}

// Waits for the run to end by itself.
ProgramRun::End runToTheEnd(ProgramRun& run) {
    const auto end = run.waitForEnd(30s);
    EXPECT_TRUE(end.has_value()) << "still running";
    return end.value_or(ProgramRun::End{});
}

void expectOneLineSaying(const std::string& stderrText, const std::string& names) {
    EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
    EXPECT_TRUE(stderrText.ends_with("\n")) << stderrText;
    EXPECT_NE(stderrText.find(names), std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find("plugin"), std::string::npos) << stderrText;
}

class StartupErrorsTest : public ::testing::Test {
  protected:
    // A run that aborts must not litter the test folder with core files.
    void SetUp() override {
        ::getrlimit(RLIMIT_CORE, &savedCoreLimit_);
        rlimit none{0, savedCoreLimit_.rlim_max};
        ::setrlimit(RLIMIT_CORE, &none);
    }
    void TearDown() override { ::setrlimit(RLIMIT_CORE, &savedCoreLimit_); }

  private:
    rlimit savedCoreLimit_{};
};

TEST_F(StartupErrorsTest, WithoutAUsableDisplayTovaloSaysSoInOneLineAndExitsNonZero) {
    struct Case {
        const char* name;
        std::optional<std::string> display;  // nullopt: unset
        std::string saying;
    };
    const Case cases[] = {
        {"unset", std::nullopt, "DISPLAY is not set"},
        {"empty", "", "DISPLAY is empty"},
        {"pointing nowhere", ":99999", "\":99999\""},
        {"a screen the server lacks", ":99999.7", "\":99999.7\""},
        {"not a display name", "no display", "\"no display\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = environmentWithout({"DISPLAY"});
        if (c.display) {
            environment.push_back("DISPLAY=" + *c.display);
        }
        ProgramRun tovalo({TOVALO_BINARY}, environment);
        ASSERT_TRUE(tovalo.started());

        const auto end = runToTheEnd(tovalo);

        EXPECT_TRUE(end.exited() && end.exitCode() != 0) << end.describe();
        const std::string said = tovalo.standardError();
        expectOneLineSaying(said, c.saying);
        EXPECT_NE(said.find("./scripts/demo"), std::string::npos) << said;
    }
}

TEST_F(StartupErrorsTest, CtlWithoutASessionBusSaysSoInOneLine) {
    auto environment = environmentWithout({"DBUS_SESSION_BUS_ADDRESS"});
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tovalo-test-bus");
    ProgramRun ctl({TOVALO_BINARY, "ctl", "status"}, environment);
    ASSERT_TRUE(ctl.started());

    const auto end = runToTheEnd(ctl);

    EXPECT_TRUE(end.exited() && end.exitCode() == 3) << end.describe();
    expectOneLineSaying(ctl.standardError(), "no session D-Bus");
    EXPECT_EQ(ctl.standardOutput(), "");
}

}  // namespace
}  // namespace tovalo::testing
