// tovalo_picker_probe: times the window picker from outside, as any other X client sees it,
// for the picker benchmark (tests/bench/picker_x11_bench.sh).
//
//   tovalo_picker_probe --a X,Y --b X,Y --watch X,Y --moves N
//       With a selection running, warps the pointer between points A and B (inside two
//       windows) N times each way and times, from each warp, how long until the screen pixel
//       at WATCH (inside window B) shows the state of the new candidate: outlined and in the
//       hole after a warp to B, dimmed after a warp to A. Then times N reads of the root's
//       _NET_CLIENT_LIST_STACKING for comparison. Prints median and p95 of each.
//
// The warp (WarpPointer) gives the picker's panel a real MotionNotify, as a moved mouse does.
// Times are CLOCK_MONOTONIC on this client; the pixel is polled with GetImage on the root.

#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kGuardMs = 3000;
// A state counts as settled once the watched pixel kept its value this long.
constexpr double kSettleMs = 300;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct PointArg {
    int x = 0;
    int y = 0;
};

std::optional<PointArg> parsePoint(const char* text) {
    PointArg p;
    if (std::sscanf(text, "%d,%d", &p.x, &p.y) != 2) {
        return std::nullopt;
    }
    return p;
}

std::uint32_t pixelAt(xcb_connection_t* c, xcb_window_t root, PointArg p) {
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(p.x),
                      static_cast<std::int16_t>(p.y), 1, 1, 0xffffffff),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 4) {
        return 0xdeadbeef;
    }
    const std::uint8_t* d = xcb_get_image_data(image.get());
    return (std::uint32_t{d[2]} << 16) | (std::uint32_t{d[1]} << 8) | d[0];
}

void warp(xcb_connection_t* c, xcb_window_t root, PointArg p) {
    xcb_warp_pointer(c, XCB_WINDOW_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(p.x),
                     static_cast<std::int16_t>(p.y));
    xcb_flush(c);
}

// The pixel's value once it has stopped changing.
std::optional<std::uint32_t> settledPixel(xcb_connection_t* c, xcb_window_t root, PointArg p) {
    const double start = nowMs();
    std::uint32_t value = pixelAt(c, root, p);
    double since = nowMs();
    while (nowMs() - start < kGuardMs) {
        const std::uint32_t next = pixelAt(c, root, p);
        if (next != value) {
            value = next;
            since = nowMs();
        } else if (nowMs() - since >= kSettleMs) {
            return value;
        }
    }
    return std::nullopt;
}

// Milliseconds from the warp until the pixel shows `target`; nullopt after the guard time.
std::optional<double> timeWarp(xcb_connection_t* c, xcb_window_t root, PointArg to, PointArg watch,
                               std::uint32_t target) {
    const double start = nowMs();
    warp(c, root, to);
    while (nowMs() - start < kGuardMs) {
        if (pixelAt(c, root, watch) == target) {
            return nowMs() - start;
        }
    }
    return std::nullopt;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

void report(const char* what, const std::vector<double>& values) {
    if (values.empty()) {
        std::printf("%s: no samples\n", what);
        return;
    }
    std::printf("%s: median %.3f ms, p95 %.3f ms (%zu samples)\n", what, percentile(values, 0.5),
                percentile(values, 0.95), values.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<PointArg> a;
    std::optional<PointArg> b;
    std::optional<PointArg> watch;
    int moves = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--a") == 0) {
            a = parsePoint(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--b") == 0) {
            b = parsePoint(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--watch") == 0) {
            watch = parsePoint(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--moves") == 0) {
            moves = std::atoi(argv[i + 1]);
        }
    }
    if (!a || !b || !watch || moves <= 0) {
        std::fprintf(stderr, "usage: tovalo_picker_probe --a X,Y --b X,Y --watch X,Y --moves N\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "picker probe: no X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    // What the watched pixel shows in each state.
    warp(c, root, *a);
    const auto dimmed = settledPixel(c, root, *watch);
    warp(c, root, *b);
    const auto lit = settledPixel(c, root, *watch);
    if (!dimmed || !lit || *dimmed == *lit) {
        std::fprintf(stderr,
                     "picker probe: the watched pixel does not tell the two states apart\n");
        return 1;
    }
    std::vector<double> toB;
    std::vector<double> toA;
    int lost = 0;
    for (int i = 0; i < moves; ++i) {
        if (auto ms = timeWarp(c, root, *a, *watch, *dimmed)) {
            toA.push_back(*ms);
        } else {
            ++lost;
        }
        if (auto ms = timeWarp(c, root, *b, *watch, *lit)) {
            toB.push_back(*ms);
        } else {
            ++lost;
        }
    }
    std::vector<double> both = toA;
    both.insert(both.end(), toB.begin(), toB.end());
    report("pointer motion -> outline on the new window", toB);
    report("pointer motion -> outline leaves the window", toA);
    report("pointer motion -> outline moved (both ways)", both);
    if (lost > 0) {
        std::printf("moves without a visible change within %.0f ms: %d\n", kGuardMs, lost);
    }

    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c,
                              xcb_intern_atom(c, 0, std::strlen("_NET_CLIENT_LIST_STACKING"),
                                              "_NET_CLIENT_LIST_STACKING"),
                              nullptr));
    std::vector<double> reads;
    for (int i = 0; i < std::max(moves * 10, 200); ++i) {
        const double start = nowMs();
        Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, root, atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE},
                             XCB_ATOM_WINDOW, 0, 4096),
            nullptr));
        reads.push_back(nowMs() - start);
    }
    report("one _NET_CLIENT_LIST_STACKING read", reads);
    xcb_disconnect(c);
    return 0;
}
