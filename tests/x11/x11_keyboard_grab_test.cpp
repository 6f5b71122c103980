// The picker's keyboard grab on a real server: it takes the whole keyboard, falls back to
// Escape alone when another client holds the keyboard, and lets go when it ends, also when the
// process holding it dies.

#include "platform/x11/x11_keyboard_grab.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "base/debug_log.h"
#include "x11_desktop_fixture.h"

namespace tovalo::x11::testing {
namespace {

constexpr std::uint16_t kLockCombinations[] = {
    0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
    static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)};

// A client of the test's own, to see the grab from outside.
class Observer {
  public:
    explicit Observer(const std::string& display) {
        Error error;
        connection_ = Connection::open(display, &error);
    }
    xcb_connection_t* get() const { return connection_->get(); }
    xcb_window_t root() const { return connection_->root(); }

    // Tries an active grab of the whole keyboard and lets go again at once.
    std::uint8_t probeKeyboard() {
        Reply<xcb_grab_keyboard_reply_t> reply(
            xcb_grab_keyboard_reply(get(),
                                    xcb_grab_keyboard(get(), 0, root(), XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr));
        if (!reply) {
            return 0xff;
        }
        if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_keyboard(get(), XCB_CURRENT_TIME);
            xcb_flush(get());
        }
        return reply->status;
    }
    // Tries a passive grab of one key combination; true when the server allowed it (and it is
    // undone again).
    bool probeKey(xcb_keycode_t keycode, std::uint16_t modifiers) {
        Reply<xcb_generic_error_t> error(xcb_request_check(
            get(), xcb_grab_key_checked(get(), 1, root(), modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC)));
        if (error) {
            return false;
        }
        xcb_ungrab_key(get(), keycode, root(), modifiers);
        xcb_flush(get());
        return true;
    }

  private:
    std::shared_ptr<Connection> connection_;
};

class KeyboardGrabTest : public X11DesktopTest {
  protected:
    // The key codes of the next key presses on `connection` (at most `count`), within `timeout`.
    std::vector<xcb_keycode_t> keyPresses(xcb_connection_t* connection, std::size_t count,
                                          std::chrono::milliseconds timeout = 5s) {
        std::vector<xcb_keycode_t> keys;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                    const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event.get());
                    EXPECT_EQ(press->event, session_->connection().root());
                    keys.push_back(press->detail);
                }
            }
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&fd, 1, 50);
        }
        return keys;
    }
    xcb_keycode_t keycodeOf(const std::string& key) {
        // xmodmap -pke lines read "keycode  9 = Escape NoSymbol Escape".
        const auto table = run({"xmodmap", "-pke"});
        std::istringstream lines(table.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string keyword, equals, first;
            int code = 0;
            if (words >> keyword >> code >> equals >> first && first == key) {
                return static_cast<xcb_keycode_t>(code);
            }
        }
        return 0;
    }
};

TEST_F(KeyboardGrabTest, TakesTheWholeKeyboardAndGivesItBack) {
    Observer other(session_->displayName());
    const xcb_keycode_t escape = keycodeOf("Escape");
    const xcb_keycode_t letter = keycodeOf("a");
    ASSERT_NE(escape, 0);
    {
        const auto grab = KeyboardGrab::acquire(connection_->get(), connection_->root());
        ASSERT_EQ(grab->mode(), KeyboardGrab::Mode::wholeKeyboard);
        EXPECT_TRUE(grab->isEscape(escape));
        EXPECT_FALSE(grab->isEscape(letter));
        EXPECT_EQ(other.probeKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);

        // Every key comes here, Escape and the others alike, so nothing leaks elsewhere.
        ASSERT_EQ(run({"xdotool", "key", "a", "Escape"}).exitCode, 0);
        EXPECT_EQ(keyPresses(connection_->get(), 2), (std::vector<xcb_keycode_t>{letter, escape}));
    }
    EXPECT_EQ(other.probeKeyboard(), XCB_GRAB_STATUS_SUCCESS);
}

TEST_F(KeyboardGrabTest, FallsBackToEscapeAloneWhileAnotherClientHoldsTheKeyboard) {
    Observer holder(session_->displayName());
    Observer other(session_->displayName());
    const xcb_keycode_t escape = keycodeOf("Escape");
    Reply<xcb_grab_keyboard_reply_t> held(
        xcb_grab_keyboard_reply(holder.get(),
                                xcb_grab_keyboard(holder.get(), 0, holder.root(), XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr));
    ASSERT_TRUE(held && held->status == XCB_GRAB_STATUS_SUCCESS);

    std::vector<std::string> messages;
    {
        ScopedDebugLogSink sink(
            [&](const DebugLogLine& line) { messages.push_back(line.message); });
        const auto grab = KeyboardGrab::acquire(connection_->get(), connection_->root());
        ASSERT_EQ(grab->mode(), KeyboardGrab::Mode::escapeOnly);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.front().find("Escape alone"), std::string::npos);

        // Escape is ours with and without Caps Lock and NumLock; other keys stay free.
        for (const std::uint16_t modifiers : kLockCombinations) {
            EXPECT_FALSE(other.probeKey(escape, modifiers)) << "modifiers " << modifiers;
        }
        EXPECT_TRUE(other.probeKey(keycodeOf("a"), 0));

        // While the holder keeps it, trying again changes nothing.
        EXPECT_FALSE(grab->retryWholeKeyboard());
        EXPECT_EQ(grab->mode(), KeyboardGrab::Mode::escapeOnly);

        // Once the holder lets go, Escape reaches the picker...
        xcb_ungrab_keyboard(holder.get(), XCB_CURRENT_TIME);
        xcb_flush(holder.get());
        ASSERT_EQ(run({"xdotool", "key", "Escape"}).exitCode, 0);
        EXPECT_EQ(keyPresses(connection_->get(), 1), (std::vector<xcb_keycode_t>{escape}));

        // ... and the whole keyboard can be had, which leaves the Escape grabs behind.
        EXPECT_TRUE(grab->retryWholeKeyboard());
        EXPECT_EQ(grab->mode(), KeyboardGrab::Mode::wholeKeyboard);
        EXPECT_EQ(other.probeKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    }
    for (const std::uint16_t modifiers : kLockCombinations) {
        EXPECT_TRUE(other.probeKey(escape, modifiers)) << "modifiers " << modifiers;
    }
}

// However the selection code ends (an exception unwinding through it, or one nobody catches,
// which ends the process), the keyboard is free afterwards.
TEST_F(KeyboardGrabTest, IsReleasedWhenTheCodeHoldingItFails) {
    Observer other(session_->displayName());
    try {
        const auto grab = KeyboardGrab::acquire(connection_->get(), connection_->root());
        ASSERT_EQ(other.probeKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
        throw std::runtime_error("selection failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(other.probeKeyboard(), XCB_GRAB_STATUS_SUCCESS);

    // One pipe each way: the child says it holds the grab, the test says when it may die.
    int ready[2];
    int die[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(die), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        Error error;
        auto connection = Connection::open(session_->displayName(), &error);
        auto grab = KeyboardGrab::acquire(connection->get(), connection->root());
        const char mode = grab->mode() == KeyboardGrab::Mode::wholeKeyboard ? 'w' : 'n';
        (void)!::write(ready[1], &mode, 1);
        char wait = 0;
        (void)!::read(die[0], &wait, 1);
        std::terminate();  // as an uncaught exception in the selection code does
    }
    ASSERT_GT(child, 0);
    char mode = 0;
    ASSERT_EQ(::read(ready[0], &mode, 1), 1);
    EXPECT_EQ(mode, 'w');
    EXPECT_EQ(other.probeKeyboard(), XCB_GRAB_STATUS_ALREADY_GRABBED);
    ASSERT_EQ(::write(die[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (const int fd : {ready[0], ready[1], die[0], die[1]}) {
        ::close(fd);
    }
    // The server notices the closed connection on its own schedule.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (other.probeKeyboard() != XCB_GRAB_STATUS_SUCCESS &&
           std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 20);
    }
    EXPECT_EQ(other.probeKeyboard(), XCB_GRAB_STATUS_SUCCESS);
}

}  // namespace
}  // namespace tovalo::x11::testing
