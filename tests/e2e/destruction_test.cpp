// Source windows pinned and destroyed in a row while tovalo mirrors them: some the moment the
// pin returns (a frame in flight), some while moving, some once the overlay fades in. tovalo must
// not crash, every one must end unpinned, and its open files, its top-level X windows and its
// memory must not grow with the count. TOVALO_DESTRUCTION_COUNT sets the count (CI: 50; the
// full run of tests/bench/destruction_bench.sh: 1000); figures are printed as "[ measured ]".

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "e2e/tovalo_desktop_fixture.h"
#include "support/x11/raw_window.h"

namespace tovalo::testing {
namespace {

constexpr auto kGuard = 15s;

struct Footprint {
    int openFiles = 0;
    long residentKiB = 0;
    int topLevelWindows = 0;
};

class DestructionTest : public TovaloDesktopTest {
  protected:
    Footprint footprint() {
        Footprint f;
        const std::string proc = "/proc/" + std::to_string(tovalo_);
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(proc + "/fd", error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            ++f.openFiles;
        }
        std::ifstream status(proc + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) {
                f.residentKiB = std::strtol(line.c_str() + 6, nullptr, 10);
            }
        }
        f.topLevelWindows = tovaloTopLevels();
        return f;
    }

    // tovalo's top-level windows, shown or not (overlays it never closed would pile up here).
    int tovaloTopLevels() {
        int count = 0;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x().get(), xcb_query_tree(x().get(), x().root()), nullptr));
        if (!tree) {
            return -1;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_property_reply_t> wmClass(
                xcb_get_property_reply(x().get(),
                                       xcb_get_property(x().get(), 0, children[i],
                                                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                                       nullptr));
            if (wmClass &&
                std::string(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())))
                        .find("tovalo") != std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    static void report(const char* when, int done, const Footprint& f) {
        std::cout << "[ measured ] after " << done << " (" << when << "): " << f.openFiles
                  << " open files, " << f.residentKiB << " KiB resident, " << f.topLevelWindows
                  << " top-level windows\n";
    }

    bool nothingPinned() {
        const auto status = ctl({"status"});
        return status.exitCode == 0 && status.output.find("pinned: 0") != std::string::npos;
    }
};

TEST_F(DestructionTest, SourcesDestroyedMidCaptureAreAllUnpinnedAndNothingGrows) {
    const char* configured = std::getenv("TOVALO_DESTRUCTION_COUNT");
    const int count = configured ? std::atoi(configured) : 50;
    const int firstCheckpoint = std::min(count, count >= 1000 ? 100 : 10);
    std::optional<Footprint> baseline;

    for (int i = 0; i < count; ++i) {
        RawWindow source(x(), 100 + (i % 7) * 20, 100 + (i % 5) * 20, 320, 200,
                         0x204080u + static_cast<std::uint32_t>(i), "source " + std::to_string(i));
        source.map();
        // Listed for capture once the window manager has shown it.
        ASSERT_TRUE(session_->waitUntil(
            [&] {
                return ctl({"pin", std::to_string(source.id())}).exitCode == 0;
            },
            kGuard))
            << "window " << i << " could not be pinned";
        switch (i % 3) {
            case 0:  // A frame is on its way.
                break;
            case 1:  // The source is moving.
                source.moveTo(400, 300);
                source.moveTo(420, 310);
                break;
            default:  // The overlay is fading in over it.
                session_->waitUntil([&] { return !overlays().empty(); }, kGuard);
                break;
        }
        source.destroy();

        const int done = i + 1;
        if (done == firstCheckpoint || done == count) {
            ASSERT_TRUE(session_->waitUntil([&] { return nothingPinned(); }, kGuard))
                << ctl({"status"}).output;
            const Footprint now = footprint();
            report(done == count ? "end" : "checkpoint", done, now);
            RecordProperty("open_files_" + std::to_string(done), now.openFiles);
            RecordProperty("resident_kib_" + std::to_string(done),
                           static_cast<int>(now.residentKiB));
            RecordProperty("top_levels_" + std::to_string(done), now.topLevelWindows);
            if (!baseline) {
                baseline = now;
            } else {
                EXPECT_LE(now.openFiles, baseline->openFiles + 4);
                EXPECT_LE(now.topLevelWindows, baseline->topLevelWindows);
#ifndef __SANITIZE_ADDRESS__
                // Allocator noise, not growth per window: 1 000 leaked overlays would be far more.
                // Under AddressSanitizer freed memory sits in quarantine, so only its leak check
                // speaks there.
                EXPECT_LE(now.residentKiB, baseline->residentKiB + 32 * 1024);
#endif
            }
        }
    }
    EXPECT_EQ(ctl({"status"}).exitCode, 0);
    EXPECT_TRUE(overlays().empty());
}

}  // namespace
}  // namespace tovalo::testing
