// The ways the program is asked to end, below the real program (tests/e2e/quit_test.cpp runs
// that): the quit signals reach their handler on the Qt thread, each of them, however many come,
// and leave alone what the process was started with ignored; the application runs its
// termination steps once however its event loop ends, the session manager's quit included; and
// a quit that hangs is cut short.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <memory>
#include <vector>

#include "platform/qt/qt_application.h"
#include "platform/qt/qt_quit_signals.h"
#include "qt_test_desktop.h"

namespace tovalo::qt {
namespace {

using testing::QtTestDesktop;
using namespace std::chrono_literals;

void beforeTheRelay(int) {}

// The quit signals at a known action before each test and back to the default after it.
class QuitSignalsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = beforeTheRelay;
        sigemptyset(&action.sa_mask);
        for (const int signal : kQuitSignals) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    void TearDown() override {
        for (const int signal : kQuitSignals) {
            ::signal(signal, SIG_DFL);
        }
    }

    std::unique_ptr<QtQuitSignals> install() {
        return QtQuitSignals::install([this](int signal) { received.push_back(signal); });
    }

    static constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
    std::vector<int> received;
};

TEST_F(QuitSignalsTest, EverySignalToEndReachesTheHandlerOnTheQtThreadInOrder) {
    auto relay = install();
    ASSERT_NE(relay, nullptr);

    // The handler runs from the event loop, never inside the signal handler.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGTERM}) {
        ASSERT_EQ(::raise(signal), 0);
    }
    EXPECT_TRUE(received.empty());

    EXPECT_TRUE(QtTestDesktop::pumpUntil([&] { return received.size() == 5; }));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGTERM, SIGTERM}));
}

TEST_F(QuitSignalsTest, ASignalTheProcessWasStartedWithIgnoredStaysIgnored) {
    ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    auto relay = install();
    ASSERT_NE(relay, nullptr);

    ::raise(SIGHUP);
    ::raise(SIGTERM);

    // The pipe keeps the order: had the first been relayed, it would have come first.
    EXPECT_TRUE(QtTestDesktop::pumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<int>{SIGTERM});
}

TEST_F(QuitSignalsTest, OneRelayPerProcessAndTheActionsBeforeItComeBackWhenItGoes) {
    auto relay = install();
    ASSERT_NE(relay, nullptr);
    std::string error;
    EXPECT_EQ(QtQuitSignals::install([](int) {}, &error), nullptr);
    EXPECT_FALSE(error.empty());

    relay.reset();

    for (const int signal : kQuitSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        EXPECT_EQ(current.sa_handler, &beforeTheRelay) << signal;
    }
    EXPECT_NE(install(), nullptr) << "a new relay may be installed once the old one is gone";
}

TEST(QuitDeadlineTest, AQuitThatHangsIsCutShortWithOneLine) {
    EXPECT_EXIT(
        {
            QtQuitSignals::armQuitDeadline(1s, 7);
            for (;;) {
                ::pause();  // a termination step that never returns
            }
        },
        ::testing::ExitedWithCode(7), "^tovalo: quitting did not finish within 1 s; ending now\n$");
}

TEST(QtApplicationQuitTest, TheSessionManagersQuitRunsTheTerminationStepsOnce) {
    QtApplication application(nullptr, nullptr);
    int steps = 0;
    application.setTerminationHandler([&] { ++steps; });

    // At logout the session manager's "die" reaches Qt as a quit event, not through terminate().
    QTimer::singleShot(0, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    const int code = QCoreApplication::exec();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(steps, 1);
    application.terminate();
    EXPECT_EQ(steps, 1) << "the steps ran already";
}

TEST(QtApplicationQuitTest, TheStepsLetGoOfWhatTheyHoldOnceTheyRan) {
    // The steps hold the delegate, whose pinned windows hold the application: kept, that circle
    // would outlive the program and its telemetry would never be written.
    QtApplication application(nullptr, nullptr);
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = held;
    application.setTerminationHandler([held] { ++*held; });
    held.reset();

    application.terminate();

    EXPECT_TRUE(watched.expired());
}

TEST(QtApplicationQuitTest, TerminateRunsTheStepsOnceAndEndsTheLoopWithExitCodeZero) {
    QtApplication application(nullptr, nullptr);
    std::vector<std::string> journal;
    application.setTerminationHandler([&] { journal.push_back("steps"); });

    QTimer::singleShot(0, [&] {
        application.terminate();
        journal.push_back("terminated");
        application.terminate();
    });
    const int code = QCoreApplication::exec();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"steps", "terminated"}));
}

}  // namespace
}  // namespace tovalo::qt
