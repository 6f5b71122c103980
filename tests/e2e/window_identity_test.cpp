// The real `tovalo` meets windows as the rest of the desktop describes them. Applications are
// known by their desktop-file id, not by the WM_CLASS their windows happen to carry: excluded
// applications (built in, or excluded by the user) are never offered, and pinning brings the
// right application forward. A client-side-decorated window gets its overlay over what it
// shows, not over its shadow. Titles read as their type says. `tovalo ctl pin` says why the
// desktop or one of Tovalo's own overlays cannot be pinned.

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "e2e/tovalo_desktop_fixture.h"
#include "support/x11/paint_client_process.h"

namespace tovalo::testing {
namespace {

constexpr std::uint32_t kContent = 0x2266aa;
constexpr std::uint32_t kShadow = 0xff00ff;

class WindowIdentityTest : public TovaloDesktopTest {
  protected:
    // The installed applications are a scratch data folder the program starts with; the user's
    // exclusions are in its preferences, which it reads at start.
    static void SetUpTestSuite() {
        dataFolder_ = std::filesystem::temp_directory_path() /
                      ("tovalo-e2e-applications-" + std::to_string(::getpid()));
        install("org.example.Painter", "Example Painter", "PainterClass");
        // An identifier excluded by the program itself (screenshot tools cover every window).
        install("org.gnome.Screenshot", "Screenshot", "ShotClass");
        install("org.example.Private", "Private Notes", "PrivateClass");
        const char* previous = std::getenv("XDG_DATA_DIRS");
        if (previous) {
            previousDataDirs_ = previous;
        }
        // In front of the system's folders, which the window manager needs for its theme.
        const std::string system = previous && *previous ? previous : "/usr/local/share:/usr/share";
        ::setenv("XDG_DATA_DIRS", (dataFolder_.string() + ":" + system).c_str(), 1);

        TovaloDesktopTest::SetUpTestSuite();
        if (!session_ || !skipReason_.empty()) {
            return;
        }
        session_->terminate(tovalo_);
        const auto config = session_->home() / ".config/tovalo";
        std::filesystem::create_directories(config);
        std::ofstream(config / "preferences.json")
            << R"({"snapshotExcludedAppBundleIDs": ["org.example.Private"]})"
            << "\n";
        tovalo_ = session_->spawn({TOVALO_BINARY});
        if (!session_->waitUntil([] { return ctl({"status"}).exitCode == 0; }, 30s)) {
            skipReason_ = "tovalo did not start again";
        }
    }

    static void TearDownTestSuite() {
        TovaloDesktopTest::TearDownTestSuite();
        if (previousDataDirs_) {
            ::setenv("XDG_DATA_DIRS", previousDataDirs_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_DIRS");
        }
        std::error_code ignored;
        std::filesystem::remove_all(dataFolder_, ignored);
    }

    static void install(const std::string& id, const std::string& name,
                        const std::string& wmClass) {
        std::filesystem::create_directories(dataFolder_ / "applications");
        std::ofstream(dataFolder_ / "applications" / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nStartupWMClass=" << wmClass
            << "\n";
    }

    // A paint client of the application whose windows have this class; it ends with the test.
    PaintClientProcess& startPainter(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--color", PaintClientProcess::hex(kContent)});
        painters_.push_back(std::make_unique<PaintClientProcess>(*session_, arguments, 20s));
        EXPECT_NE(painters_.back()->window(), XCB_WINDOW_NONE);
        return *painters_.back();
    }

    // `tovalo ctl` with its error messages in the output.
    static XSession::Result ctlWithErrors(const std::string& arguments) {
        return session_->run(
            {"sh", "-c", std::string("'") + TOVALO_BINARY + "' ctl " + arguments + " 2>&1"});
    }

    xcb_window_t activeWindow() {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            x().get(),
            xcb_get_property(x().get(), 0, x().root(), x().atom("_NET_ACTIVE_WINDOW"),
                             XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        return reply && xcb_get_property_value_length(reply.get()) == 4
                   ? *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()))
                   : xcb_window_t{XCB_WINDOW_NONE};
    }

    // The share of the screen's pixels in `area` that have `colour`, leaving out the top-right
    // corner where a new overlay draws its control bar (it may appear a moment after the
    // overlay itself).
    double shareOutsideControlBar(const Geometry& area, std::uint32_t colour) {
        const auto screen = pixels(x().root(), area);
        if (screen.size() !=
            static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4) {
            return 0.0;
        }
        const int barRight = area.width - 8;
        const int barLeft = std::max(0, barRight - 180);
        std::size_t counted = 0;
        std::size_t matching = 0;
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                if (y >= 8 && y < 46 && x >= barLeft && x < barRight) {
                    continue;
                }
                const auto at =
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width) +
                     static_cast<std::size_t>(x)) *
                    4;
                const std::uint32_t pixel = static_cast<std::uint32_t>(screen[at]) |
                                            (static_cast<std::uint32_t>(screen[at + 1]) << 8) |
                                            (static_cast<std::uint32_t>(screen[at + 2]) << 16);
                ++counted;
                matching += pixel == colour ? 1 : 0;
            }
        }
        return counted == 0 ? 0.0 : static_cast<double>(matching) / static_cast<double>(counted);
    }

    // Every place a top-level window was created at or moved to, in order, from the moment
    // this is made; read() takes what the server has reported until then.
    class PlacementLog {
      public:
        explicit PlacementLog(const std::string& display) {
            Error error;
            connection_ = x11::Connection::open(display, &error);
            const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            connection_->check(xcb_change_window_attributes_checked(
                connection_->get(), connection_->root(), XCB_CW_EVENT_MASK, &mask));
        }
        std::vector<Geometry> read(xcb_window_t window) {
            // A round trip: everything reported before it is queued in front of its answer.
            Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(
                connection_->get(), xcb_get_input_focus(connection_->get()), nullptr));
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_->get())}) {
                const auto type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
                    placements_.push_back({e->window, {e->x, e->y, e->width, e->height}});
                } else if (type == XCB_CONFIGURE_NOTIFY) {
                    const auto* e =
                        reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
                    placements_.push_back({e->window, {e->x, e->y, e->width, e->height}});
                }
            }
            std::vector<Geometry> result;
            for (const auto& [placed, geometry] : placements_) {
                if (placed == window) {
                    result.push_back(geometry);
                }
            }
            return result;
        }

      private:
        std::shared_ptr<x11::Connection> connection_;
        std::vector<std::pair<xcb_window_t, Geometry>> placements_;
    };

    static std::string describe(const std::vector<Geometry>& places) {
        std::ostringstream out;
        for (const auto& g : places) {
            out << " " << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
        }
        return out.str();
    }

    bool anOverlayIsAt(const Geometry& area) {
        const auto shown = overlays();
        return std::any_of(shown.begin(), shown.end(),
                           [&](xcb_window_t overlay) { return geometryOf(overlay) == area; });
    }

    static inline std::filesystem::path dataFolder_;
    static inline std::optional<std::string> previousDataDirs_;
    std::vector<std::unique_ptr<PaintClientProcess>> painters_;
};

TEST_F(WindowIdentityTest,
       AClientSideDecoratedWindowIsPinnedOverWhatItShowsAndItsOwnerComesForward) {
    // Shadow margins left 8, right 12, top 6, bottom 14, painted in their own colour.
    auto& painter = startPainter({"--class", "painter,PainterClass", "--frame-extents", "8,12,6,14",
                                  "--shadow-color", PaintClientProcess::hex(kShadow), "--size",
                                  "320x220", "--position", "150,120", "--title", "canvas"});
    ASSERT_NE(painter.window(), XCB_WINDOW_NONE);
    const auto list = ctl({"list"});
    const auto row = list.output.find(std::to_string(painter.window()));
    ASSERT_NE(row, std::string::npos) << list.output;
    const std::string line = list.output.substr(row, list.output.find('\n', row) - row);
    EXPECT_NE(line.find("Example Painter"), std::string::npos) << line;
    EXPECT_NE(line.find("canvas"), std::string::npos) << line;

    // Another window takes the focus, away from the source.
    const xcb_window_t other = startXterm("40x8+900+600");
    ASSERT_TRUE(session_->waitUntil([&] { return activeWindow() == other; }, 10s));

    PlacementLog placements(session_->displayName());
    ASSERT_EQ(ctl({"pin", std::to_string(painter.window())}).exitCode, 0);
    // The placement after pinning brings the source's application forward.
    EXPECT_TRUE(session_->waitUntil([&] { return activeWindow() == painter.window(); }, 10s))
        << "the owner of the pinned window was not activated";
    const auto frame = geometryOf(frameOf(painter.window()));
    ASSERT_TRUE(frame);
    const Geometry visible{frame->x + 8, frame->y + 6, frame->width - 20, frame->height - 20};
    ASSERT_TRUE(session_->waitUntil(
        [&] { return anOverlayIsAt(visible) && shareOutsideControlBar(visible, kContent) > 0.98; },
        10s))
        << "expected the overlay at " << visible.width << "x" << visible.height << "+" << visible.x
        << "+" << visible.y << ", " << describeOverlays(painter.window());
    screenshot("identity-1-client-side-decorations");
    // From its creation on, the overlay never covered the shadow, not even for a moment.
    ASSERT_EQ(overlays().size(), 1u);
    const auto places = placements.read(overlays().front());
    EXPECT_FALSE(places.empty());
    EXPECT_EQ(std::count(places.begin(), places.end(), *frame), 0)
        << "the overlay was placed over the shadow; it was at" << describe(places);
}

TEST_F(WindowIdentityTest, ExcludedApplicationsWindowsAreNeitherListedNorPinned) {
    auto& painter = startPainter(
        {"--class", "painter,PainterClass", "--position", "40,40", "--title", "offered"});
    auto& screenshots = startPainter(
        {"--class", "shot,ShotClass", "--position", "400,40", "--title", "built-in exclusion"});
    auto& notes = startPainter({"--class", "private,PrivateClass", "--position", "40,400",
                                "--title", "the user's exclusion"});
    ASSERT_NE(screenshots.window(), XCB_WINDOW_NONE);
    ASSERT_NE(notes.window(), XCB_WINDOW_NONE);

    const auto list = ctl({"list"});
    EXPECT_NE(list.output.find(std::to_string(painter.window())), std::string::npos) << list.output;
    for (const auto* excluded : {&screenshots, &notes}) {
        const std::string id = std::to_string(excluded->window());
        EXPECT_EQ(list.output.find(id), std::string::npos) << list.output;
        const auto pin = ctlWithErrors("pin " + id);
        EXPECT_EQ(pin.exitCode, 1) << pin.output;
        EXPECT_NE(pin.output.find("cannot be captured"), std::string::npos) << pin.output;
    }
    EXPECT_TRUE(overlays().empty());
}

TEST_F(WindowIdentityTest, TitlesAreListedAsTheirTypeSays) {
    auto& painter = startPainter({"--class", "painter,PainterClass", "--title", "initial"});
    ASSERT_NE(painter.window(), XCB_WINDOW_NONE);
    ASSERT_TRUE(painter.send("delete _NET_WM_NAME"));
    ASSERT_TRUE(painter.setText("WM_NAME", "STRING", "caf\xe9 na\xefve"));

    const auto list = ctl({"list"});

    EXPECT_NE(list.output.find("café naïve"), std::string::npos) << list.output;
}

TEST_F(WindowIdentityTest, PinningTheDesktopOrAnOverlaySaysWhyItCannotBe) {
    const auto desktop = ctlWithErrors("pin " + std::to_string(x().root()));
    EXPECT_EQ(desktop.exitCode, 1);
    EXPECT_NE(desktop.output.find("is the desktop"), std::string::npos) << desktop.output;

    auto& painter = startPainter({"--class", "painter,PainterClass", "--position", "300,300"});
    ASSERT_EQ(ctl({"pin", std::to_string(painter.window())}).exitCode, 0);
    ASSERT_TRUE(session_->waitUntil([&] { return overlays().size() == 1; }, 10s));
    const auto overlay = ctlWithErrors("pin " + std::to_string(overlays().front()));
    EXPECT_EQ(overlay.exitCode, 1);
    EXPECT_NE(overlay.output.find("is one of Tovalo's own overlays (it shows window " +
                                  std::to_string(painter.window()) + ")"),
              std::string::npos)
        << overlay.output;
    EXPECT_EQ(overlays().size(), 1u);
}

}  // namespace
}  // namespace tovalo::testing
