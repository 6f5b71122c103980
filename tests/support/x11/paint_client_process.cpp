/*
 * Starts the paint client with its standard input on a named FIFO in the session home, then drives
 * it by writing lines to that FIFO and waiting on the root window's _TOVALO_PAINT_ACK_<pid>
 * counter. The constructor makes the FIFO, spawns the client through env and sh, and waits for its
 * managed window and its first acknowledgement. send raises the expected count before each wait,
 * and paint and setText only format their arguments into lines for send. stop closes the FIFO and
 * terminates the process, and the destructor calls it.
 */
#include "support/x11/paint_client_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <system_error>

namespace tovalo::testing {

std::filesystem::path PaintClientProcess::executable() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path() / "tovalo_paint_client";
}

std::string PaintClientProcess::hex(std::uint32_t colour) {
    char buffer[8];
    // Masking to the low 24 bits keeps the output at six digits plus the terminator, which fits
    // the 8-byte buffer; 0x12FF8000 gives "ff8000".
    std::snprintf(buffer, sizeof buffer, "%06x", colour & 0xFFFFFFu);
    return buffer;
}

PaintClientProcess::PaintClientProcess(XSession& session, const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds guard)
    : session_(session), guard_(guard) {
    // The counter is shared by every instance in the process, so two clients started by one test
    // get distinct FIFOs, such as paint-client-4242-0 and then paint-client-4242-1.
    static std::atomic<int> started{0};
    const auto fifo = session.home() / ("paint-client-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(started++));
    // A leftover entry with the same name would make mkfifo fail with EEXIST.
    std::filesystem::remove(fifo);
    // On failure there is no process and no input, window() stays XCB_NONE, and send returns
    // false.
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        return;
    }
    // Read and write: opening never blocks and the client never sees an early end.
    input_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    // The shell only connects the FIFO; the arguments reach the client as they are.
    std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" < \"$FIFO\"",
                                  executable().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // env goes in front so the shell sees FIFO; the full command is env FIFO=<path> sh -c '...'
    // <client> <arguments...>, where $0 is the client path.
    argv.insert(argv.begin(), {"env", "FIFO=" + fifo.string()});
    pid_ = session.spawn(argv);
    if (pid_ <= 0) {
        return;
    }
    // The window is found by its _NET_WM_PID. window_ is set only if the first acknowledgement
    // (count 1) also arrives, so a client that shows a window but never draws counts as failed.
    const xcb_window_t window = session.waitForClientWindow(pid_, guard);
    if (window != XCB_NONE && waitForAcknowledgement()) {
        window_ = window;
    }
}

PaintClientProcess::~PaintClientProcess() {
    stop();
}

// This can be called repeatedly, because each handle is reset to -1 after release; the destructor
// therefore does nothing after an explicit stop.
void PaintClientProcess::stop() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    if (pid_ > 0) {
        session_.terminate(pid_);
        pid_ = -1;
    }
}

bool PaintClientProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    if (input_ < 0 ||
        ::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return false;
    }
    // The count rises before the wait: after the constructor's 1, the first send waits for 2 and
    // the next for 3. A failed write leaves the count unchanged.
    ++acknowledgements_;
    return waitForAcknowledgement();
}

bool PaintClientProcess::paint(std::uint32_t colour) {
    return send("color " + hex(colour));
}

bool PaintClientProcess::setText(const std::string& property, const std::string& type,
                                 const std::string& bytes) {
    std::string spelled;
    for (const char byte : bytes) {
        char pair[3];
        // Each byte becomes two lowercase hex digits, so NULs and non-ASCII bytes pass through the
        // line protocol; "a\0" becomes "6100".
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(byte));
        spelled += pair;
    }
    return send("text " + property + " " + type + " " + spelled);
}

bool PaintClientProcess::waitForAcknowledgement() {
    x11::Connection& connection = session_.connection();
    const xcb_atom_t atom = connection.atom("_TOVALO_PAINT_ACK_" + std::to_string(pid_));
    return session_.waitUntil(
        [&] {
            x11::Reply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(connection.get(),
                                       xcb_get_property(connection.get(), 0, connection.root(),
                                                        atom, XCB_ATOM_CARDINAL, 0, 1),
                                       nullptr));
            // The property must hold exactly one 32-bit value (4 bytes). The test is >= rather
            // than ==, so a counter that has already moved past the expected value also passes.
            return reply && xcb_get_property_value_length(reply.get()) == 4 &&
                   *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) >=
                       acknowledgements_;
        },
        guard_);
}

}  // namespace tovalo::testing
