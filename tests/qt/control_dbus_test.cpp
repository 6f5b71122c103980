// The control interface end to end over D-Bus: the service serves the simulated desktop's program
// graph on a private bus daemon started by the test (its own scratch configuration, torn down by
// pid), and `tovalo ctl` (runCtl) drives it from another thread, as a second process would:
// list (hostile titles included), pin, unpin, unpin-all, status, quit, the failures a script
// sees, the usage errors, no running instance, no bus, and a second launch asking the first to
// reopen.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_harness.h"
#include "app/control_commands.h"
#include "app/control_commands_support.h"
#include "platform/qt/ctl_client.h"
#include "platform/qt/qt_control_service.h"
#include "platform/sim/sim_permissions.h"
#include "platform/sim/sim_running_application.h"
#include "prefs/preferences.h"
#include "support/temp_dir.h"

// The process environment, passed to posix_spawnp so the daemon inherits PATH and the rest.
extern char** environ;

namespace tovalo::qt {
namespace {

// A session bus of the test's own: dbus-daemon on a socket in a scratch folder, allowing
// everything, stopped by its pid.
class PrivateBus {
  public:
    // Null with `skipReason` when no daemon can be started here.
    static std::unique_ptr<PrivateBus> start(std::string* skipReason) {
        // The constructor is private so only start can make a bus, which is also why make_unique
        // cannot be used here.
        auto bus = std::unique_ptr<PrivateBus>(new PrivateBus());
        const auto config = bus->scratch_.path() / "bus.conf";
        // Listens on a unix socket in the scratch folder. The default policy lets any connection
        // own any name and send anywhere, so the service can claim its name on this bus.
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path="
            << (bus->scratch_.path() / "bus").string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";

        int addressPipe[2];
        // O_CLOEXEC closes both ends in the child at exec. Only the dup2 to fd 3 below survives,
        // because a duplicated descriptor does not carry the flag.
        if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
            *skipReason = "pipe failed";
            return nullptr;
        }
        // The daemon prints its address on fd 3 once it accepts connections.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, addressPipe[1], 3);
        // Its complaints about fd limits in containers are noise; a failed start shows as no
        // address.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string configArg = "--config-file=" + config.string();
        // --nofork keeps the daemon as the spawned child itself, so pid_ is the daemon's pid and
        // kill and waitpid in the destructor reach it.
        std::vector<std::string> argv = {"dbus-daemon", configArg, "--nofork", "--print-address=3"};
        std::vector<char*> cargv;
        for (auto& arg : argv) {
            cargv.push_back(arg.data());
        }
        cargv.push_back(nullptr);
        const int spawned =
            ::posix_spawnp(&bus->pid_, "dbus-daemon", &actions, nullptr, cargv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(addressPipe[1]);
        if (spawned != 0) {
            ::close(addressPipe[0]);
            // Resetting pid_ to -1 keeps the destructor from signalling a process that was never
            // started.
            bus->pid_ = -1;
            *skipReason = "dbus-daemon cannot be started here";
            return nullptr;
        }
        // The write end was closed above, so a daemon that exits without printing makes read
        // return 0. The loop then ends with an empty address instead of blocking.
        std::string address;
        char c = 0;
        // One byte at a time up to the newline, so nothing past the address line is consumed.
        while (::read(addressPipe[0], &c, 1) == 1 && c != '\n') {
            address.push_back(c);
        }
        ::close(addressPipe[0]);
        // Returning null destroys bus, whose destructor stops the daemon that did start.
        if (address.empty()) {
            *skipReason = "dbus-daemon printed no address";
            return nullptr;
        }
        bus->address_ = QString::fromStdString(address);
        return bus;
    }

    ~PrivateBus() {
        // SIGTERM, then waitpid reaps the daemon so the test process leaves no zombie behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // A new connection of its own, as another process would have.
    QDBusConnection connect(const QString& name) const {
        // Each connection needs a name of its own; Qt hands back the existing connection when a
        // name is reused.
        return QDBusConnection::connectToBus(address_, name);
    }

  private:
    PrivateBus() = default;

    test_support::TempDir scratch_{"tovalo-bus"};
    pid_t pid_ = -1;
    QString address_;
};

struct CtlRun {
    // -1 is never a real exit code, so a run whose code was never set shows as -1.
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `work` on another thread while this (the Qt) thread keeps its event loop running, as the
// program's own thread does while a client elsewhere waits for its answer.
void offTheQtThread(const std::function<void()>& work) {
    // The loop runs on the calling thread. The worker asks it to quit through a queued call, so
    // quit runs on the loop's own thread once work is done. The locals captured by reference stay
    // alive because join comes before return.
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

TEST(CtlCommandLineTest, BadCommandLinesPrintTheUsageAndExitTwoWithoutCallingAnything) {
    // Not connected: a command that got as far as calling would exit 3 instead.
    const QDBusConnection noBus(QStringLiteral("tovalo-ctl-test-no-bus"));
    // Rejected IDs include signs, a bare "0x", trailing garbage and 4294967296, one past the
    // largest 32-bit unsigned value. Extra arguments and escape sequences in both the command and
    // the ID are rejected too.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"pin"},
        {"unpin"},
        {"pin", "abc"},
        {"pin", "12abc"},
        {"pin", "-1"},
        {"pin", "+1"},
        {"pin", "0x"},
        {"pin", "4294967296"},
        {"pin", "1", "2"},
        {"list", "extra"},
        {"unpin-all", "1"},
        {"toggle-all", "now"},
        {"quit", "now"},
        {"pin", "1\x1b[2J"},
        {"\x1b]0;owned\x07"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& arg : args) {
            line += "[" + arg + "]";
        }
        // Each argument is bracketed so an empty or odd argument is visible in the failure trace.
        SCOPED_TRACE(line);
        std::ostringstream out;
        std::ostringstream err;

        EXPECT_EQ(runCtl(args, out, err, noBus), CtlExitCode::usage);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find("usage: tovalo ctl"), std::string::npos) << err.str();
        // The command line is quoted back, never replayed to the terminal.
        EXPECT_EQ(err.str().find('\x1b'), std::string::npos) << err.str();
    }

    std::ostringstream out;
    std::ostringstream err;
    // help is not an error: it exits ok and prints the usage to stdout rather than stderr.
    EXPECT_EQ(runCtl({"help"}, out, err, noBus), CtlExitCode::ok);
    EXPECT_NE(out.str().find("usage: tovalo ctl"), std::string::npos);
    EXPECT_EQ(err.str(), "");
}

class ControlDBusTest : public ::testing::Test {
  protected:
    // One daemon serves the whole suite; the raw pointer is released from the unique_ptr here and
    // deleted in TearDownTestSuite.
    static void SetUpTestSuite() { bus_ = PrivateBus::start(&skipReason_).release(); }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }

    void SetUp() override {
        // Without a daemon, every test in the suite is skipped with the reason start gave.
        if (!bus_) {
            GTEST_SKIP() << skipReason_;
        }
        ASSERT_NE(QCoreApplication::instance(), nullptr);
        // The program's main queue is the Qt thread: drained whenever Qt's loop would wait.
        pump_ = QObject::connect(QAbstractEventDispatcher::instance(),
                                 &QAbstractEventDispatcher::aboutToBlock,
                                 [runtime = app.runtime] { runtime->runUntilIdle(); });
        // Launch first, then the two simulated apps whose windows the tests open.
        app.launch();
        editor = app.desktop->launchApp("org.example.Editor", "Editor");
        browser = app.desktop->launchApp("org.example.Browser", "Browser");
        // Commands are made before the service, because startService passes them in.
        commands = makeCommands();
        service = startService();
        ASSERT_EQ(service->registerOnBus(), QtControlService::Registration::registered);
        // The client gets a connection of its own, as `tovalo ctl` in another process would.
        client = connect();
        ASSERT_TRUE(client.isConnected());
    }

    void TearDown() override {
        // A pin leaves the overlay's placement queued for 0.1 s later; that job holds the panel,
        // which holds the runtime, so it must run before the graph can be released.
        app.runtime->advanceBy(seconds(1));
        // The service is released while the pump still drains the runtime, then the pump is
        // disconnected.
        service.reset();
        QObject::disconnect(pump_);
        // nextConnection_ is static and keeps counting across tests, so no connection name is
        // reused after these are disconnected.
        for (const auto& name : connectionNames_) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    std::shared_ptr<ControlCommands> makeCommands(
        std::shared_ptr<PinningCommands> pinningCommands = nullptr,
        std::shared_ptr<Permissions> permissions = nullptr) {
        return tovalo::testing::makeControlCommands(app, std::move(pinningCommands),
                                                    std::move(permissions));
    }

    QDBusConnection connect() {
        connectionNames_.push_back(QStringLiteral("tovalo-ctl-test-%1").arg(nextConnection_++));
        return bus_->connect(connectionNames_.back());
    }

    // The quit callback counts the request and defers releasing the service with a zero-delay
    // timer. The D-Bus reply therefore goes out before the name is given up.
    std::unique_ptr<QtControlService> startService() {
        return std::make_unique<QtControlService>(
            commands, app.root->appDelegate(), [this] { return hasVisibleWindows; },
            [this] {
                ++quitRequests;
                // The program ends; its name goes with it, after the reply was sent.
                QTimer::singleShot(0, [this] { service.reset(); });
            },
            connect());
    }

    CtlRun ctl(const std::vector<std::string>& args) { return ctlOn(client, args); }

    // Static so it can run on any connection, including one that was never opened.
    static CtlRun ctlOn(const QDBusConnection& bus, const std::vector<std::string>& args) {
        CtlRun run;
        offTheQtThread([&] {
            std::ostringstream out;
            std::ostringstream err;
            run.code = runCtl(args, out, err, bus);
            run.out = out.str();
            run.err = err.str();
        });
        return run;
    }

    bool isPinned(WindowID id) const { return app.root->pinnedWindowManager()->isPinned(id); }

    static inline PrivateBus* bus_ = nullptr;
    static inline std::string skipReason_;

    AppHarness app;
    std::shared_ptr<sim::SimRunningApplication> editor;
    std::shared_ptr<sim::SimRunningApplication> browser;
    std::shared_ptr<ControlCommands> commands;
    std::unique_ptr<QtControlService> service;
    // An empty, unconnected connection until SetUp replaces it.
    QDBusConnection client{QString()};
    bool hasVisibleWindows = false;
    int quitRequests = 0;

  private:
    QMetaObject::Connection pump_;
    std::vector<QString> connectionNames_;
    static inline int nextConnection_ = 0;
};

TEST_F(ControlDBusTest, ListPrintsATableOfTheWindowsWithTheirPinnedMark) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    // The app column is padded to the longest name plus two: "Browser" is 7 characters, so "APP"
    // is followed by 6 spaces. A pinned window is marked with "*" and the others with "-".
    const WindowID docs = app.desktop->openWindow(browser, "Docs — draft", Rect{50, 50, 900, 700});
    ASSERT_EQ(ctl({"pin", std::to_string(notes)}).code, CtlExitCode::ok);

    const auto run = ctl({"list"});

    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.err, "");
    // Window IDs of the simulated desktop have three digits.
    EXPECT_EQ(run.out, "ID   PIN  APP      TITLE\n" + std::to_string(docs) +
                           "  -    Browser  Docs — draft\n" + std::to_string(notes) +
                           "  *    Editor   Notes\n");
}

TEST_F(ControlDBusTest, ListShowsEveryWindowOnOneRowWhateverItsTitleHolds) {
    auto hostile = app.desktop->launchApp("org.example.Hostile",
                                          "Evil\xE2\x80\xAE"
                                          "ppA");
    const WindowID window = app.desktop->openWindow(
        hostile, "a\n999  *    Fake  row\x1b[2J\x1b]0;owned\x07\x7f\xC2\x9b",
        Rect{100, 100, 800, 600});

    const auto run = ctl({"list"});

    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out,
              "ID   PIN  APP            TITLE\n" + std::to_string(window) +
                  R"(  -    Evil\u202eppA  a\n999  *    Fake  row\x1b[2J\x1b]0;owned\x07\x7f\u009b)"
                  "\n");
}

TEST_F(ControlDBusTest, PinUnpinUnpinAllAndStatusDriveTheProgramsPinnedWindows) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    const WindowID docs = app.desktop->openWindow(browser, "Docs", Rect{50, 50, 900, 700});
    const std::string n = std::to_string(notes);
    const std::string d = std::to_string(docs);
    // Overlays made now take these settings, and status tells them.
    Preferences::setOverlayOpacity(*app.root->ports().preferences, 0.45);
    Preferences::setOverlayActivationMode(*app.root->ports().preferences,
                                          OverlayActivationMode::click);

    auto run = ctl({"pin", n});
    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "pinned window " + n + "\n");
    EXPECT_TRUE(isPinned(notes));

    // Pinning an already pinned window succeeds with a different message and adds no second pin.
    run = ctl({"pin", n});
    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "window " + n + " was already pinned\n");
    EXPECT_EQ(app.root->pinnedWindowManager()->pinnedWindows().get().size(), 1u);

    // Hexadecimal IDs, as X tools print them, name the same window.
    std::ostringstream hex;
    // The hexadecimal form of docs' ID, e.g. "0x" followed by its hex digits.
    hex << "0x" << std::hex << docs;
    run = ctl({"pin", hex.str()});
    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_TRUE(isPinned(docs));

    run = ctl({"status"});
    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "version: 1.0.0\npinned: 2\npinned ids: " + n + " " + d + "\noverlay " + n +
                           ": opacity 45%, activation click\noverlay " + d +
                           ": opacity 45%, activation click\n");

    run = ctl({"unpin", n});
    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "unpinned window " + n + "\n");
    EXPECT_FALSE(isPinned(notes));
    EXPECT_TRUE(isPinned(docs));

    ASSERT_EQ(ctl({"pin", n}).code, CtlExitCode::ok);
    run = ctl({"unpin-all"});
    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "unpinned 2 windows\n");
    EXPECT_TRUE(app.root->pinnedWindowManager()->pinnedWindows().get().empty());

    run = ctl({"status"});
    // With nothing pinned, "pinned ids:" has no trailing space and no overlay lines follow.
    EXPECT_EQ(run.out, "version: 1.0.0\npinned: 0\npinned ids:\n");
}

TEST_F(ControlDBusTest, FailedCommandsExitOneWithTheReason) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    const WindowID hidden = app.desktop->openWindow(browser, "Hidden", Rect{0, 30, 400, 300});
    // A minimized window is the one that cannot be captured.
    app.desktop->minimize(hidden);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"pin", "424242"}, "tovalo ctl: no window with ID 424242\n"},
        {{"unpin", std::to_string(notes)},
         "tovalo ctl: window " + std::to_string(notes) + " is not pinned\n"},
        {{"pin", std::to_string(hidden)},
         "tovalo ctl: window " + std::to_string(hidden) + " cannot be captured"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());

        const auto run = ctl(c.args);

        EXPECT_EQ(run.code, CtlExitCode::failed);
        EXPECT_EQ(run.out, "");
        // rfind at position 0 is a starts-with check, since the capture failure may go on after
        // the expected text.
        EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
    }
    EXPECT_TRUE(app.root->pinnedWindowManager()->pinnedWindows().get().empty());
}

TEST_F(ControlDBusTest, ToggleAllUnpinsAndRestoresAndSaysWhyWhenRefused) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    auto permissions = std::make_shared<sim::SimPermissions>();
    // HistoryToggle lets toggle-all restore what it unpinned. The old service is released before
    // the new one starts so its name is free to register.
    commands = makeCommands(
        std::make_shared<tovalo::testing::HistoryToggle>(app.root->pinnedWindowManager()),
        permissions);
    service.reset();
    service = startService();
    ASSERT_EQ(service->registerOnBus(), QtControlService::Registration::registered);
    ASSERT_EQ(ctl({"pin", std::to_string(notes)}).code, CtlExitCode::ok);

    auto run = ctl({"toggle-all"});
    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "unpinned 1 window (toggle-all restores them)\n");
    EXPECT_FALSE(isPinned(notes));

    // With the permission refused, toggle-all fails with the reason and the window stays unpinned.
    permissions->setAccessibilityGranted(false);
    run = ctl({"toggle-all"});
    EXPECT_EQ(run.code, CtlExitCode::failed);
    EXPECT_EQ(run.err,
              "tovalo ctl: pinning is not permitted here: no EWMH window manager is running\n");
    EXPECT_FALSE(isPinned(notes));
    permissions->setAccessibilityGranted(true);

    run = ctl({"toggle-all"});
    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "restored 1 window\n");
    EXPECT_TRUE(isPinned(notes));
}

TEST_F(ControlDBusTest, WithoutARunningInstanceCtlSaysHowToStartItAndExitsThree) {
    // Releasing the service frees the name, so every command, quit included, finds no instance and
    // exits 3.
    service.reset();

    for (const auto& run : {ctl({"list"}), ctl({"pin", "101"}), ctl({"quit"})}) {
        EXPECT_EQ(run.code, CtlExitCode::notRunning);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("tovalo is not running"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Start it"), std::string::npos) << run.err;
    }
}

TEST_F(ControlDBusTest, WithoutASessionBusCtlSaysSoInOneLineAndExitsThree) {
    const QDBusConnection noBus(QStringLiteral("tovalo-ctl-test-no-bus"));

    const auto run = ctlOn(noBus, {"status"});

    EXPECT_EQ(run.code, CtlExitCode::notRunning);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("tovalo ctl: no session D-Bus here")) << run.err;
    // Exactly one newline: the missing bus is reported in a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST_F(ControlDBusTest, QuitIsAnsweredThenQuitsTheProgramAndCtlReturnsOnceItHasGone) {
    const auto run = ctl({"quit"});

    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "tovalo has quit\n");
    EXPECT_EQ(quitRequests, 1);
    // The quit callback releases the service only on a later event-loop turn, so a null service
    // proves ctl waited for the instance to go.
    EXPECT_EQ(service, nullptr) << "ctl returned before the instance had gone";
}

TEST_F(ControlDBusTest, AWithdrawnServiceAnswersNothingButKeepsTheNameUntilItGoes) {
    // After withdraw the service answers no command, but it keeps its name until it is released.
    service->withdraw();

    const auto run = ctl({"status"});
    EXPECT_EQ(run.code, CtlExitCode::failed);
    EXPECT_EQ(run.out, "");
    // A new launch still finds the name taken: the old instance is not done yet.
    auto next = startService();
    EXPECT_EQ(next->registerOnBus(), QtControlService::Registration::nameTaken);

    service.reset();
    EXPECT_EQ(next->registerOnBus(), QtControlService::Registration::registered);
}

TEST_F(ControlDBusTest, ShowBringsTheMainWindowUpEvenWhenOtherWindowsAreVisible) {
    const long shownBefore = app.journal->count("mainWindow.show");
    // Visible windows do not stop show, unlike a reopen request.
    hasVisibleWindows = true;

    const auto run = ctl({"show"});

    EXPECT_EQ(run.code, CtlExitCode::ok) << run.err;
    EXPECT_EQ(run.out, "main window shown\n");
    EXPECT_EQ(app.journal->count("mainWindow.show"), shownBefore + 1);

    service->withdraw();
    // A withdrawn service answers nothing, so the show count stays where it was.
    const auto late = ctl({"show"});
    EXPECT_EQ(late.code, CtlExitCode::failed);
    EXPECT_EQ(app.journal->count("mainWindow.show"), shownBefore + 1);
}

TEST_F(ControlDBusTest, ASecondLaunchFindsTheNameTakenAndReopensTheFirst) {
    const auto shown = [&] { return app.journal->count("mainWindow.show"); };
    const long shownAtLaunch = shown();
    // A second service on its own connection stands in for a second launch.
    auto second = startService();
    const QDBusConnection secondBus = connect();

    EXPECT_EQ(second->registerOnBus(), QtControlService::Registration::nameTaken);
    bool reopened = false;
    std::string error;
    offTheQtThread([&] { reopened = QtControlService::requestReopen(secondBus, &error); });
    EXPECT_TRUE(reopened) << error;
    EXPECT_EQ(shown(), shownAtLaunch + 1);

    // With a window on screen the first instance is asked again but shows nothing new.
    hasVisibleWindows = true;
    // With a window on screen, the reopen request still succeeds but shows nothing new.
    offTheQtThread([&] { reopened = QtControlService::requestReopen(secondBus, &error); });
    EXPECT_TRUE(reopened) << error;
    EXPECT_EQ(shown(), shownAtLaunch + 1);

    // The first instance gives the name up when it goes; the next launch is the instance then.
    service.reset();
    // Once the first instance is released, the second can register and then answers ctl.
    EXPECT_EQ(second->registerOnBus(), QtControlService::Registration::registered);
    EXPECT_EQ(ctl({"status"}).code, CtlExitCode::ok);
}

}  // namespace
}  // namespace tovalo::qt
