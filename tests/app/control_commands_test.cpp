// The control commands on the simulated desktop: what a script sees in the window list, where a
// pin lands, the errors for windows that cannot be pinned or unpinned, and completions that run
// once, later, on the main queue.

#include "app/control_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_harness.h"
#include "app/control_commands_support.h"
#include "app/pinning_command_controller.h"
#include "platform/sim/sim_permissions.h"
#include "platform/sim/sim_running_application.h"
#include "prefs/preferences.h"

namespace tovalo {
namespace {

using PinOutcome = ControlCommands::PinOutcome;

// The harness is launched before the commands are built, and the two apps are launched after. The
// helpers below wrap each command so every test also checks that its completion comes later, on
// the main queue, and only once.
class ControlCommandsTest : public ::testing::Test {
  protected:
    ControlCommandsTest() {
        app.launch();
        // The default commands have no pinning commands and no permissions; later tests show that
        // `toggleAll` is then unavailable and `select` is refused.
        commands = makeCommands();
        editor = app.desktop->launchApp("org.example.Editor", "Editor");
        browser = app.desktop->launchApp("org.example.Browser", "Browser");
    }

    std::shared_ptr<ControlCommands> makeCommands(
        std::shared_ptr<PinningCommands> pinningCommands = nullptr,
        std::shared_ptr<Permissions> permissions = nullptr) {
        return testing::makeControlCommands(app, std::move(pinningCommands),
                                            std::move(permissions));
    }

    // A pin leaves the overlay's placement queued for 0.1 s later; that job holds the panel,
    // which holds the runtime, so it must run before the graph can be released.
    ~ControlCommandsTest() override { app.runtime->advanceBy(seconds(1)); }

    // Runs one command and drains the main queue; the completion must run exactly once and
    // not inside the call.
    template <typename Result, typename Call>
    Result run(Call call) {
        std::optional<Result> result;
        int completions = 0;
        // Counts the calls and keeps the last result, so a second call would show up in the count
        // below.
        call([&](Result r) {
            ++completions;
            result.emplace(std::move(r));
        });
        // Checked before the queue is drained; a completion called synchronously inside the
        // command would already have raised the count.
        EXPECT_EQ(completions, 0) << "the completion ran inside the call";
        app.runtime->runUntilIdle();
        EXPECT_EQ(completions, 1);
        // Relies on the completion having run once; if it did not, the expectation above has
        // already failed.
        return std::move(*result);
    }

    ControlResult<std::vector<ControlWindowRow>> list() {
        return run<ControlResult<std::vector<ControlWindowRow>>>(
            [&](auto done) { commands->list(done); });
    }
    ControlResult<PinOutcome> pin(WindowID id) {
        return run<ControlResult<PinOutcome>>([&](auto done) { commands->pin(id, done); });
    }
    // `std::monostate` means a successful unpin carries no value, only the absence of an error.
    ControlResult<std::monostate> unpin(WindowID id) {
        return run<ControlResult<std::monostate>>([&](auto done) { commands->unpin(id, done); });
    }

    // Reads the pinned window manager directly rather than through the commands, so the check does
    // not depend on the code under test.
    bool isPinned(WindowID id) const { return app.root->pinnedWindowManager()->isPinned(id); }

    AppHarness app;
    std::shared_ptr<ControlCommands> commands;
    std::shared_ptr<sim::SimRunningApplication> editor;
    std::shared_ptr<sim::SimRunningApplication> browser;
};

TEST_F(ControlCommandsTest, ListsCapturableAndPinnedWindowsInNameOrderWithoutOwnWindows) {
    // Each row holds the ID, the app name, the title and whether the window is pinned. Rows are
    // ordered by app name and then by title, so Browser's window comes before Editor's two, and
    // "Notes" before "Untitled Window".
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    // The title's surrounding spaces and newline are trimmed; it is listed as "Docs".
    const WindowID docs = app.desktop->openWindow(browser, "  Docs \n", Rect{50, 50, 900, 700});
    // A window with no title is listed as "Untitled Window".
    const WindowID untitled = app.desktop->openWindow(editor, std::nullopt, Rect{0, 30, 400, 300});
    ASSERT_TRUE(pin(notes).ok());
    // A minimised source is no longer capturable, but it is still pinned and still listed.
    app.desktop->minimize(notes);
    // Lets the minimise reach the capture content before the list is read.
    app.runtime->runUntilIdle();

    const auto rows = list();

    ASSERT_TRUE(rows.ok()) << rows.error().message;
    // The overlay panel of the pinned window is this program's own and never listed.
    EXPECT_EQ(rows.value(), (std::vector<ControlWindowRow>{
                                {docs, "Browser", "Docs", false},
                                {notes, "Editor", "Notes", true},
                                {untitled, "Editor", "Untitled Window", false},
                            }));
}

// The side display starts at x 1440. The second frame spans 1300 to 2100, which puts 140 px left
// of that edge and 660 px right of it, so it lands on the side display. The third spans 900 to
// 1700, 540 px left and 260 px right, so it stays on the primary display.
TEST_F(ControlCommandsTest, PinsOnTheDisplayTheWindowOverlapsMost) {
    const DisplayID primary = app.desktop->primaryDisplayID();
    const DisplayID side = app.desktop->addDisplay(Rect{1440, 0, 1920, 1080});
    struct Case {
        const char* name;
        Rect frame;
        DisplayID expected;
    };
    const Case cases[] = {
        {"inside the primary display", Rect{100, 100, 800, 600}, primary},
        {"mostly on the side display", Rect{1300, 100, 800, 600}, side},
        {"mostly on the primary display", Rect{900, 100, 800, 600}, primary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per case; earlier pins stay in the map, so each case looks up only its own
        // ID.
        const WindowID id = app.desktop->openWindow(editor, c.name, c.frame);

        const auto result = pin(id);

        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result.value(), PinOutcome::pinned);
        const auto pinned = app.root->pinnedWindowManager()->pinnedWindows().get();
        ASSERT_TRUE(pinned.contains(id));
        EXPECT_EQ(pinned.at(id).display.displayID, c.expected);
        // The pinned entry keeps the window's frame exactly as it was opened.
        EXPECT_EQ(pinned.at(id).window.frame, c.frame);
    }
}

// A second pin reports `alreadyPinned`. The map still holds one entry, with the same panel object,
// and that panel is not closed and replaced.
TEST_F(ControlCommandsTest, PinningAPinnedWindowAgainSucceedsWithoutASecondOverlay) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    ASSERT_EQ(pin(notes).value(), PinOutcome::pinned);
    const auto panel = app.root->pinnedWindowManager()->pinnedWindows().get().at(notes).panel;

    const auto again = pin(notes);

    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), PinOutcome::alreadyPinned);
    const auto pinned = app.root->pinnedWindowManager()->pinnedWindows().get();
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned.at(notes).panel, panel);
    EXPECT_FALSE(panel->isClosed());
}

TEST_F(ControlCommandsTest, PinRefusesWindowsThatCannotBePinnedAndSaysWhy) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    const WindowID hidden = app.desktop->openWindow(browser, "Hidden", Rect{0, 30, 400, 300});
    app.desktop->minimize(hidden);
    // A desktop element lies below the normal windows, as the desktop's background does.
    const WindowID desktop = app.desktop->openWindow(browser, "Desktop", Rect{0, 0, 1440, 900});
    // Only the layer differs from an ordinary window, and the error names this window as the
    // desktop.
    app.desktop->setLayer(desktop, -2147483623);
    ASSERT_TRUE(pin(notes).ok());
    // The overlay panel's window number is itself a window ID, so a script could pass it to `pin`.
    const WindowID overlay =
        app.root->pinnedWindowManager()->pinnedWindows().get().at(notes).panel->windowNumber();

    struct Case {
        const char* name;
        WindowID id;
        ControlErrorCode expected;
        std::string because;
    };
    const Case cases[] = {
        {"an ID no window has", 424242, ControlErrorCode::unknownWindow, "no window with ID"},
        {"a minimised window", hidden, ControlErrorCode::notCapturable, "cannot be captured"},
        {"this program's own overlay", overlay, ControlErrorCode::notCapturable,
         "is one of Tovalo's own overlays (it shows window " + std::to_string(notes) + ")"},
        {"the desktop", desktop, ControlErrorCode::notCapturable, "is the desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);

        const auto result = pin(c.id);

        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, c.expected);
        // Every refusal message contains the ID that was asked for as well as the reason text.
        EXPECT_NE(result.error().message.find(std::to_string(c.id)), std::string::npos)
            << result.error().message;
        EXPECT_NE(result.error().message.find(c.because), std::string::npos)
            << result.error().message;
        EXPECT_FALSE(isPinned(c.id));
    }
    // None of the refused pins added an entry; only the earlier pin of Notes remains.
    EXPECT_EQ(app.root->pinnedWindowManager()->pinnedWindows().get().size(), 1u);
}

// With screen recording off, the pin fails with `contentUnavailable`. Turning it back on and
// advancing another 2 s lets the provider answer later, but the command neither completes a second
// time nor pins the window after the fact.
TEST_F(ControlCommandsTest, UnreadableWindowsFailOnceEvenWhileTheProviderKeepsRetrying) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    app.desktop->setScreenRecordingAllowed(false);

    int completions = 0;
    std::optional<ControlResult<PinOutcome>> result;
    // Calls `pin` directly instead of through `run`, because the queue has to keep running past
    // the first drain.
    commands->pin(notes, [&](ControlResult<PinOutcome> r) {
        ++completions;
        result.emplace(std::move(r));
    });
    app.runtime->runUntilIdle();
    // The provider answers again after each retry; the command has answered already.
    app.runtime->advanceBy(seconds(3));
    app.desktop->setScreenRecordingAllowed(true);
    app.runtime->advanceBy(seconds(2));

    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(result->error().code, ControlErrorCode::contentUnavailable);
    EXPECT_FALSE(isPinned(notes));
}

// Unlike `pin`, `list` has no single window to blame, but the failure uses the same
// `contentUnavailable` code.
TEST_F(ControlCommandsTest, ListFailsWhenTheWindowsCannotBeRead) {
    app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    app.desktop->setScreenRecordingAllowed(false);

    const auto rows = list();

    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().code, ControlErrorCode::contentUnavailable);
}

TEST_F(ControlCommandsTest, UnpinClosesAPinnedWindowAndRefusesOneThatIsNot) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    ASSERT_TRUE(pin(notes).ok());
    const auto panel = app.root->pinnedWindowManager()->pinnedWindows().get().at(notes).panel;

    // Unpinning removes the entry and closes the overlay panel that was captured before.
    EXPECT_TRUE(unpin(notes).ok());
    EXPECT_FALSE(isPinned(notes));
    EXPECT_TRUE(panel->isClosed());

    const auto again = unpin(notes);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().code, ControlErrorCode::notPinned);
    // The second unpin fails with `notPinned`, and its message is matched in full, not by
    // substring.
    EXPECT_EQ(again.error().message, "window " + std::to_string(notes) + " is not pinned");
}

TEST_F(ControlCommandsTest, UnpinAllReportsWhatItUnpinned) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    const WindowID docs = app.desktop->openWindow(browser, "Docs", Rect{50, 50, 900, 700});
    ASSERT_TRUE(pin(docs).ok());
    ASSERT_TRUE(pin(notes).ok());

    // `unpinAll` completes with a plain vector rather than a `ControlResult`, so it has no error
    // path.
    const auto unpinned = run<std::vector<WindowID>>([&](auto done) { commands->unpinAll(done); });

    // Docs was pinned first and Notes second, and the IDs come back in the reverse order. The
    // second call on an empty map returns an empty vector.
    EXPECT_EQ(unpinned, (std::vector<WindowID>{notes, docs}));
    EXPECT_TRUE(app.root->pinnedWindowManager()->pinnedWindows().get().empty());
    EXPECT_TRUE(run<std::vector<WindowID>>([&](auto done) { commands->unpinAll(done); }).empty());
}

TEST_F(ControlCommandsTest, ToggleAllUnpinsAndRestoresAndIsRefusedWithoutPermission) {
    using Outcome = ControlResult<ControlCommands::ToggleAllOutcome>;
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    const WindowID docs = app.desktop->openWindow(browser, "Docs", Rect{50, 50, 900, 700});
    // Forwards the toggle to the pinned window manager's own toggle-all and records the source
    // string of each call.
    auto toggle = std::make_shared<testing::HistoryToggle>(app.root->pinnedWindowManager());
    auto permissions = std::make_shared<sim::SimPermissions>();
    // Replaces the fixture's commands with ones that hold the toggle and the switchable
    // permissions.
    commands = makeCommands(toggle, permissions);
    const auto toggleAll = [&] {
        return run<Outcome>([&](auto done) { commands->toggleAll(done); });
    };
    ASSERT_TRUE(pin(docs).ok());
    ASSERT_TRUE(pin(notes).ok());
    // The expected lists are in ascending ID order, whatever order the pins were made in.
    const std::vector<WindowID> both =
        notes < docs ? std::vector<WindowID>{notes, docs} : std::vector<WindowID>{docs, notes};

    const auto unpinned = toggleAll();
    ASSERT_TRUE(unpinned.ok());
    // The first toggle unpins both windows and restores nothing.
    EXPECT_EQ(unpinned.value().unpinned, both);
    EXPECT_TRUE(unpinned.value().restored.empty());
    EXPECT_FALSE(isPinned(notes) || isPinned(docs));

    // Refused, saying which grant is missing; nothing is restored.
    struct Case {
        bool screenRecording;
        bool accessibility;
        const char* names;
    };
    // Each case turns off one grant; the message must name the missing one ("capture" for screen
    // recording, "window manager" for accessibility).
    for (const Case& c : {Case{false, true, "capture"}, Case{true, false, "window manager"}}) {
        permissions->setScreenRecordingGranted(c.screenRecording);
        permissions->setAccessibilityGranted(c.accessibility);
        const auto refused = toggleAll();
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code, ControlErrorCode::notPermitted);
        EXPECT_NE(refused.error().message.find(c.names), std::string::npos)
            << refused.error().message;
    }
    // The refused toggles restored nothing, so both windows are still unpinned.
    EXPECT_FALSE(isPinned(notes) || isPinned(docs));
    permissions->setScreenRecordingGranted(true);
    permissions->setAccessibilityGranted(true);

    const auto restored = toggleAll();
    ASSERT_TRUE(restored.ok());
    EXPECT_TRUE(restored.value().unpinned.empty());
    // With both grants back, the same toggle restores the two windows it unpinned.
    EXPECT_EQ(restored.value().restored, both);
    EXPECT_TRUE(isPinned(notes) && isPinned(docs));
    // Only the two permitted toggles reached the pinning commands, each tagged "ctl"; the refusals
    // stopped before them.
    EXPECT_EQ(toggle->sources, (std::vector<std::string>{"ctl", "ctl"}));

    // Without the pinning commands it cannot run at all.
    commands = makeCommands();
    const auto missing = toggleAll();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ControlErrorCode::unavailable);
}

TEST_F(ControlCommandsTest, StatusReportsTheVersionThePinnedWindowsAndTheirOverlaysSettings) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    const WindowID docs = app.desktop->openWindow(browser, "Docs", Rect{50, 50, 900, 700});
    const auto status = [&] {
        return run<ControlStatus>([&](auto done) { commands->status(done); });
    };
    // `ControlStatus` holds the version, the pinned IDs, and one entry per overlay of ID, opacity
    // and activation mode. Before any pin both lists are empty.
    EXPECT_EQ(status(), (ControlStatus{"1.0.0", {}, {}}));
    ASSERT_TRUE(pin(docs).ok());
    // Docs was pinned under the defaults, so its overlay shows opacity 1.0 and hover.
    EXPECT_EQ(status(),
              (ControlStatus{"1.0.0", {docs}, {{docs, 1.0, OverlayActivationMode::hover}}}));

    // The settings changed now: the next overlay takes the mode, and every overlay without an
    // opacity of its own follows the global one.
    auto& store = *app.root->ports().preferences;
    Preferences::setOverlayActivationMode(store, OverlayActivationMode::click);
    Preferences::setOverlayOpacity(store, 0.4);
    ASSERT_TRUE(pin(notes).ok());

    // Docs keeps the hover mode it was pinned with but now shows the new global opacity, 0.4.
    // Notes, pinned after the change, takes both click and 0.4.
    EXPECT_EQ(status(), (ControlStatus{"1.0.0",
                                       {notes, docs},
                                       {{notes, 0.4, OverlayActivationMode::click},
                                        {docs, 0.4, OverlayActivationMode::hover}}}));
}

// All three commands are queued, then their only owner is released before the queue runs. No
// completion fires and the pin never happens, so the queued work does nothing once the commands
// are gone.
TEST_F(ControlCommandsTest, CompletionsOfReleasedCommandsAreDropped) {
    const WindowID notes = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    int completions = 0;
    commands->pin(notes, [&](auto) { ++completions; });
    commands->list([&](auto) { ++completions; });
    commands->status([&](auto) { ++completions; });

    commands.reset();
    app.runtime->runUntilIdle();

    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(isPinned(notes));
}

}  // namespace
}  // namespace tovalo

namespace tovalo {
namespace {

// Stands in for the window picker: records the start and lets the test end the selection.
class ScriptedSelection final : public WindowSelection {
  public:
    // Unlike `FakeWindowSelection`, a second start is accepted and replaces the stored callbacks.
    // Any refusal of a second selection in these tests therefore comes from the commands, not from
    // the picker.
    void startSelection(Completion completion, Cancellation cancellation) override {
        ++starts;
        completion_ = std::move(completion);
        cancellation_ = std::move(cancellation);
        selecting = true;
    }
    void cancelSelection(SelectionCancelReason reason) override { cancel(reason); }
    bool isSelecting() const override { return selecting; }

    // `selecting` is cleared before the callback runs, so the code reacting to the result already
    // sees no running selection. `std::exchange` leaves the stored completion empty.
    void finish(const SelectionResult& result) {
        selecting = false;
        std::exchange(completion_, nullptr)(result);
    }
    // Ends the selection the way the user would, for example by pressing Escape.
    void cancel(SelectionCancelReason reason) {
        selecting = false;
        std::exchange(cancellation_, nullptr)(reason);
    }

    int starts = 0;
    bool selecting = false;

  private:
    Completion completion_;
    Cancellation cancellation_;
};

using Kind = ControlCommands::SelectOutcome::Kind;

// Builds the real pinning command controller over the scripted picker and switchable permissions.
// The inherited `commands` stay without pinning commands, so tests here can compare the two.
class ControlSelectTest : public ControlCommandsTest {
  protected:
    ControlSelectTest() {
        // The same pinning commands the menu runs, over a picker the test ends by hand.
        auto provider = app.root->captureContextProvider();
        // `selection` and `permissions` are default member initialisers declared below, so they
        // exist before this constructor body uses them.
        pinningCommands = PinningCommandController::create({
            .runtime = app.runtime,
            .permissions = permissions,
            .application = app.root->ports().application,
            .refreshContent =
                [provider](auto done) {
                    // Adapts the provider's two-argument callback to the one-argument form the
                    // controller takes, dropping the `bool`.
                    provider->refreshContent(
                        [done](const std::optional<FilteredShareableContent>& content, bool) {
                            done(content);
                        });
                },
            .picker = selection,
            .pinnedWindowManager = app.root->pinnedWindowManager(),
            .analytics = app.root->analytics(),
        });
        // No `.permissions` is given here; the permission refusal seen in the tests comes through
        // the pinning commands' own permissions.
        selectingCommands = ControlCommands::create({
            .runtime = app.runtime,
            .pinnedWindowManager = app.root->pinnedWindowManager(),
            .captureContextProvider = app.root->captureContextProvider(),
            .windowServerInfo = app.root->windowServerInfo(),
            .bundleInfo = app.root->ports().bundleInfo,
            .pinningCommands = pinningCommands,
        });
        window = app.desktop->openWindow(editor, "Notes", Rect{100, 100, 800, 600});
    }

    // Starts "select"; the outcome lands in `outcomes` once the selection ends.
    void select(const std::shared_ptr<ControlCommands>& target) {
        // Records the count before the call so the check below can tell whether the completion ran
        // synchronously.
        const std::size_t before = outcomes.size();
        target->select([&](ControlCommands::SelectOutcome outcome) {
            outcomes.push_back(std::move(outcome));
        });
        EXPECT_EQ(outcomes.size(), before) << "the completion ran inside the call";
        // Draining lets the selection start; the outcome stays pending until the test finishes or
        // cancels it.
        app.runtime->runUntilIdle();
    }

    // The window and display the picker would hand back, from the content it reads.
    std::pair<SCWindow, SCDisplay> offered() {
        // The picker's current content supplies the window and display objects a real pick would
        // carry.
        const auto content = app.root->captureContextProvider()->currentPickerContent();
        EXPECT_TRUE(content && !content->displays.empty());
        for (const auto& w : content->windows) {
            if (w.windowID == window) {
                return {w, content->displays.front()};
            }
        }
        // On a miss the test is marked failed and an empty pair is returned so the caller can go
        // on.
        ADD_FAILURE() << "window not offered";
        return {};
    }

    std::shared_ptr<ScriptedSelection> selection = std::make_shared<ScriptedSelection>();
    std::shared_ptr<sim::SimPermissions> permissions = std::make_shared<sim::SimPermissions>();
    std::shared_ptr<PinningCommandController> pinningCommands;
    std::shared_ptr<ControlCommands> selectingCommands;
    std::vector<ControlCommands::SelectOutcome> outcomes;
    WindowID window = 0;
};

TEST_F(ControlSelectTest, ReportsHowTheSelectionEndedAndPinsOrUnpins) {
    // Pin, then unpin the same window, then a cancelled selection.
    select(selectingCommands);
    ASSERT_EQ(selection->starts, 1);
    auto [scWindow, display] = offered();
    // Finishing with a pin result stands in for the user clicking the window.
    selection->finish(SelectionPin{scWindow, display});
    // The pin runs after the picker answers, so the queue is drained before the check.
    app.runtime->runUntilIdle();
    EXPECT_TRUE(isPinned(window));

    select(selectingCommands);
    selection->finish(SelectionUnpin{scWindow});
    app.runtime->runUntilIdle();
    EXPECT_FALSE(isPinned(window));

    select(selectingCommands);
    selection->cancel(SelectionCancelReason::escKey);
    app.runtime->runUntilIdle();

    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].kind, Kind::pinned);
    EXPECT_EQ(outcomes[0].windowID, window);
    EXPECT_EQ(outcomes[1].kind, Kind::unpinned);
    EXPECT_EQ(outcomes[1].windowID, window);
    EXPECT_EQ(outcomes[2].kind, Kind::cancelled);
    // The Escape cancel reason is reported to the script as the detail "esc_key".
    EXPECT_EQ(outcomes[2].detail, "esc_key");
    // Every one of the three selections started the picker.
    EXPECT_EQ(selection->starts, 3);
}

// Selecting an already pinned window for pinning reports `pinned` and keeps the same overlay
// panel.
TEST_F(ControlSelectTest, APinOfAPinnedWindowKeepsItsOverlay) {
    ASSERT_TRUE(pin(window).ok());
    const auto panel = app.root->pinnedWindowManager()->pinnedWindows().get().at(window).panel;
    select(selectingCommands);
    auto [scWindow, display] = offered();
    selection->finish(SelectionPin{scWindow, display});
    app.runtime->runUntilIdle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, Kind::pinned);
    EXPECT_EQ(app.root->pinnedWindowManager()->pinnedWindows().get().at(window).panel, panel);
}

TEST_F(ControlSelectTest, IsRefusedWithoutAPickerAPermissionOrWhileASelectionRuns) {
    // Refused before any picker starts, because these commands have no pinning commands.
    select(commands);  // made without pinning commands
    permissions->setAccessibilityGranted(false);
    select(selectingCommands);
    // The permission refusal also never reached the picker.
    EXPECT_EQ(selection->starts, 0);
    permissions->setAccessibilityGranted(true);
    select(selectingCommands);  // runs
    // Refused by the commands, since the scripted picker would have accepted it and `starts` stays
    // 1.
    select(selectingCommands);  // refused: the first one still runs
    EXPECT_EQ(selection->starts, 1);

    ASSERT_EQ(outcomes.size(), 3u);
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.kind, Kind::refused);
    }
    // Only the second and third refusals are matched by text: the permission one says "not
    // available", the concurrent one "already running".
    EXPECT_NE(outcomes[1].detail.find("not available"), std::string::npos) << outcomes[1].detail;
    EXPECT_NE(outcomes[2].detail.find("already running"), std::string::npos) << outcomes[2].detail;

    // The running one still answers when it ends, and a new one may start after it.
    selection->cancel(SelectionCancelReason::escKey);
    app.runtime->runUntilIdle();
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[3].kind, Kind::cancelled);
    select(selectingCommands);
    // With the first selection ended, a new one starts the picker again.
    EXPECT_EQ(selection->starts, 2);
}

}  // namespace
}  // namespace tovalo
