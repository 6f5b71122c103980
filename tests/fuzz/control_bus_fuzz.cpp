// The control interface's method arguments (Pin and Unpin take any 32-bit window ID from the
// bus) and the order of its calls, run through the commands the D-Bus service forwards to, on
// the simulated desktop. Whatever a caller sends, and however the windows change between
// calls: a pin succeeds only for a window that exists, an unpin only for a pinned one, and the
// status, the list and the pinned windows always agree.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "app/app_harness.h"
#include "app/control_commands.h"
#include "fuzz_check.h"

namespace {

using tovalo::ControlCommands;
using tovalo::ControlResult;
using tovalo::WindowID;
using tovalo::fuzz::check;

// Runs one command to its completion, which must come exactly once and later.
template <typename Result, typename Call>
Result run(tovalo::AppHarness& app, Call call) {
    std::optional<Result> result;
    int completions = 0;
    call([&](Result r) {
        ++completions;
        result.emplace(std::move(r));
    });
    check(completions == 0, "the completion runs later, not inside the call");
    app.runtime->runUntilIdle();
    check(completions == 1, "the completion runs once");
    return std::move(*result);
}

std::set<WindowID> pinnedByStatus(tovalo::AppHarness& app, ControlCommands& commands) {
    const auto status = run<tovalo::ControlStatus>(app, [&](auto done) { commands.status(done); });
    check(std::is_sorted(status.pinnedWindowIDs.begin(), status.pinnedWindowIDs.end()),
          "status lists pinned windows in order");
    const std::set<WindowID> pinned(status.pinnedWindowIDs.begin(), status.pinnedWindowIDs.end());
    check(pinned.size() == status.pinnedWindowIDs.size(), "status lists each window once");
    for (const WindowID id : pinned) {
        check(app.root->pinnedWindowManager()->isPinned(id), "status agrees with the manager");
    }
    return pinned;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovalo::fuzz::FuzzInput input(data, size);
    tovalo::AppHarness app;
    app.launch();
    const auto commands = app.controlCommands();
    const auto editor = app.desktop->launchApp("org.example.Editor", "Editor");
    const auto browser = app.desktop->launchApp("org.example.Browser", "Browser");
    std::vector<WindowID> windows;
    for (int i = 0; i < 4; ++i) {
        windows.push_back(app.desktop->openWindow(i % 2 == 0 ? editor : browser, "Window",
                                                  tovalo::Rect{50.0 * i, 40, 400, 300}));
    }
    app.runtime->runUntilIdle();
    const std::set<WindowID> opened(windows.begin(), windows.end());

    for (int step = 0; step < 24 && !input.empty(); ++step) {
        const std::uint8_t op = input.byte();
        // Mostly the windows on the desktop; sometimes any number a caller could send.
        const std::uint8_t pick = input.byte();
        const WindowID id = pick < 0xe0 ? windows[pick % windows.size()] : input.number32();
        const std::set<WindowID> before = pinnedByStatus(app, *commands);
        switch (op % 8) {
            case 0: {
                const auto result = run<ControlResult<ControlCommands::PinOutcome>>(
                    app, [&](auto done) { commands->pin(id, done); });
                check(!result.ok() || opened.contains(id), "only existing windows are pinned");
                if (result.ok()) {
                    check(pinnedByStatus(app, *commands).contains(id), "a pinned window is listed");
                    check((result.value() == ControlCommands::PinOutcome::alreadyPinned) ==
                              before.contains(id),
                          "already pinned exactly when it was");
                }
                break;
            }
            case 1: {
                const auto result = run<ControlResult<std::monostate>>(
                    app, [&](auto done) { commands->unpin(id, done); });
                check(result.ok() == before.contains(id), "unpin succeeds only when pinned");
                check(!pinnedByStatus(app, *commands).contains(id), "an unpinned window is gone");
                break;
            }
            case 2: {
                auto unpinned =
                    run<std::vector<WindowID>>(app, [&](auto done) { commands->unpinAll(done); });
                std::sort(unpinned.begin(), unpinned.end());
                check(std::set<WindowID>(unpinned.begin(), unpinned.end()) == before,
                      "unpin-all unpins what was pinned");
                check(pinnedByStatus(app, *commands).empty(), "nothing stays pinned");
                break;
            }
            case 3: {
                const auto rows = run<ControlResult<std::vector<tovalo::ControlWindowRow>>>(
                    app, [&](auto done) { commands->list(done); });
                if (rows.ok()) {
                    std::set<WindowID> listedPinned;
                    for (const auto& row : rows.value()) {
                        check(opened.contains(row.windowID), "only source windows are listed");
                        if (row.isPinned) {
                            listedPinned.insert(row.windowID);
                        }
                    }
                    check(listedPinned == before, "the list marks the pinned windows");
                }
                break;
            }
            case 4:
                app.desktop->minimize(id);
                break;
            case 5:
                app.desktop->restore(id);
                break;
            case 6:
                app.desktop->moveWindow(id, static_cast<std::int8_t>(input.byte()),
                                        static_cast<std::int8_t>(input.byte()));
                break;
            default:
                app.desktop->closeWindow(id);
                break;
        }
        app.runtime->runUntilIdle();
    }
    // Pins leave placement work queued for a moment later; it holds the runtime.
    app.runtime->advanceBy(tovalo::seconds(1));
    return 0;
}
