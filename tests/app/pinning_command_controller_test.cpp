/*
 * Exercises PinningCommandController, which lets only one window selection run at a time, checks
 * both permissions before any command, and asks for fresh content before handing it to a picker.
 * The picker's pin, unpin or cancel is applied to the pinned window manager and reported as
 * analytics events and debug lines. The fixture parks each content refresh in pendingRefreshes so
 * a test decides when and with what it is answered. Queued work on the ManualDispatchRuntime runs
 * only at runUntilIdle. Debug lines are kept only under the AppDelegate tag and checked only when
 * debug logging is compiled in.
 */
#include "app/pinning_command_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/call_journal.h"
#include "app/fake_window_selection.h"
#include "app/recording_shell.h"
#include "base/debug_log.h"
#include "base/manual_dispatch_runtime.h"
#include "pinning/pinning_world.h"
#include "platform/sim/sim_analytics_client.h"
#include "platform/sim/sim_permissions.h"

namespace tovalo {
namespace {

using sim::TrackedEvent;

// The commands over a pinned window manager on the simulated desktop, with a picker, a content
// refresh and a main window the test drives, and their analytics events and debug lines kept.
class PinningCommandControllerTest : public ::testing::Test {
  protected:
    // Runs before every test body, so the tracker is configured before the first command can
    // report an event.
    PinningCommandControllerTest() { tracker.configure(); }
    // Drains work still queued on the manual runtime while every fixture member is still alive.
    void TearDown() override { runtime->runUntilIdle(); }

    // Answers the oldest content refresh still waiting.
    void answerRefresh(const std::optional<FilteredShareableContent>& content) {
        // ASSERT_FALSE leaves only this helper, not the calling test, so a missing refresh also
        // shows up as failures in the expectations that follow.
        ASSERT_FALSE(pendingRefreshes.empty());
        // Taken out of the queue before it runs, so a callback that starts a new selection can
        // queue another refresh without disturbing this entry.
        auto done = std::move(pendingRefreshes.front());
        pendingRefreshes.erase(pendingRefreshes.begin());
        done(content);
    }
    FilteredShareableContent contentWithDisplay() const {
        // One display and one window: the least content for which a picker is started, since an
        // empty display list ends the selection.
        return {.displays = {primary}, .windows = {notes}};
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> found;
        for (const auto& line : lines) {
            found.push_back(line.message);
        }
        return found;
    }
    std::vector<TrackedEvent> events() const { return analyticsClient.events(); }

    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    PinningWorld world{runtime};
    // Members are initialised in declaration order, so world exists before notes and primary are
    // taken from it, and commands, declared last, is built after all of its dependencies.
    SCWindow notes = world.openEditorWindow("Notes", Rect{100, 100, 800, 600});
    SCDisplay primary = world.primaryDisplay();
    std::shared_ptr<sim::SimPermissions> permissions = std::make_shared<sim::SimPermissions>();
    std::shared_ptr<FakeWindowSelection> picker = std::make_shared<FakeWindowSelection>();
    std::shared_ptr<CallJournal> journal = std::make_shared<CallJournal>();
    std::shared_ptr<RecordingMainWindowController> mainWindow =
        std::make_shared<RecordingMainWindowController>(journal);
    sim::SimAnalyticsClient analyticsClient;
    std::shared_ptr<AnalyticsTracker> analytics =
        std::make_shared<AnalyticsTracker>(analyticsClient, "0123456789abcdef0123456789abcdef");
    AnalyticsTracker& tracker = *analytics;
    std::vector<std::function<void(const std::optional<FilteredShareableContent>&)>>
        pendingRefreshes;
    std::vector<DebugLogLine> lines;
    // Declared after lines, so the vector exists before the sink can deliver to it; lines with
    // other tags are dropped.
    ScopedDebugLogSink sink{[this](const DebugLogLine& line) {
        if (line.tag == "AppDelegate") {
            lines.push_back(line);
        }
    }};
    // The refresh never answers by itself; each request only parks its callback for answerRefresh.
    std::shared_ptr<PinningCommandController> commands = PinningCommandController::create({
        .runtime = runtime,
        .permissions = permissions,
        .application = world.desktop->application(),
        .refreshContent = [this](auto done) { pendingRefreshes.push_back(std::move(done)); },
        .picker = picker,
        .pinnedWindowManager = world.manager,
        .analytics = analytics,
        .mainWindow = mainWindow,
    });
};

TEST_F(PinningCommandControllerTest, ASecondStartWhileOneRunsIsRefusedAndOpensNoSecondPicker) {
    commands->startSelectionFromShortcut();
    commands->startSelectionFromShortcut();
    // Only one refresh is queued: the second start was refused while the first was still waiting
    // for content.
    EXPECT_EQ(pendingRefreshes.size(), 1u);

    answerRefresh(contentWithDisplay());
    EXPECT_EQ(picker->startCount, 1);
    // The picker is open now, so the guard still holds and the menu start is refused before any
    // content is asked for.
    commands->startSelectionFromMenu();
    EXPECT_EQ(picker->startCount, 1);
    EXPECT_TRUE(pendingRefreshes.empty());

#ifndef TOVALO_NO_DEBUG_LOG
    EXPECT_EQ(messages(), (std::vector<std::string>{"Window selection already in progress",
                                                    "Window selection already in progress"}));
#endif
}

TEST_F(PinningCommandControllerTest, APickedWindowIsPinnedThenUnpinnedWithTheTriggersEvents) {
    commands->startSelectionFromMenu();
    answerRefresh(contentWithDisplay());
    picker->choose(SelectionPin{notes, primary});
    EXPECT_TRUE(world.manager->isPinned(notes.windowID));
    // The guard held during the choice is released once the pin has been applied.
    EXPECT_FALSE(commands->isSelecting());

    commands->startSelectionFromMainView();
    answerRefresh(contentWithDisplay());
    picker->choose(SelectionUnpin{notes});
    // The unpin is checked only after queued work has run, unlike the pin above, which was checked
    // at once.
    runtime->runUntilIdle();
    EXPECT_FALSE(world.manager->isPinned(notes.windowID));

    // Event properties carry the window id as a 64-bit integer value.
    const Value windowID(static_cast<std::int64_t>(notes.windowID));
    // The menu start adds a menu click of its own; each selection event names the path that
    // started it, menu or main_view_button.
    EXPECT_EQ(events(),
              (std::vector<TrackedEvent>{
                  {"Status Bar Menu - Click", {{"item", "select_window_to_pin"}}},
                  {"Selection - Pin", {{"window_id", windowID}, {"trigger", "menu"}}},
                  {"Selection - Unpin", {{"window_id", windowID}, {"trigger", "main_view_button"}}},
              }));
#ifndef TOVALO_NO_DEBUG_LOG
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Pinned window: " + std::to_string(notes.windowID),
                                        "Unpinned window: " + std::to_string(notes.windowID)}));
#endif
}

TEST_F(PinningCommandControllerTest, PickingAWindowAlreadyPinnedThroughThePinPathSendsNothing) {
    world.manager->present(notes, primary);
    const auto panel = world.panelOf(notes.windowID);

    commands->startSelectionFromShortcut();
    answerRefresh(contentWithDisplay());
    picker->choose(SelectionPin{notes, primary});

    EXPECT_EQ(world.panelOf(notes.windowID), panel);
    // Only the controller made by present above: choosing the pinned window again made no new one
    // and kept its panel.
    EXPECT_EQ(world.controllers->made.size(), 1u);
    EXPECT_TRUE(events().empty());
#ifndef TOVALO_NO_DEBUG_LOG
    EXPECT_EQ(messages(), (std::vector<std::string>{"Window already pinned: " +
                                                    std::to_string(notes.windowID)}));
#endif
}

TEST_F(PinningCommandControllerTest,
       EscapeSendsTheCancelWithItsTriggerAndANewSelectionStartsAtOnce) {
    commands->startSelectionFromShortcut();
    answerRefresh(contentWithDisplay());
    picker->cancelSelection(SelectionCancelReason::escKey);

    EXPECT_EQ(events(),
              (std::vector<TrackedEvent>{
                  {"Selection - Cancelled", {{"trigger", "shortcut"}, {"reason", "esc_key"}}}}));
    // No drain is needed between the cancel and this start, because the guard was already released
    // inside the cancel.
    commands->startSelectionFromShortcut();
    answerRefresh(contentWithDisplay());
    EXPECT_EQ(picker->startCount, 2);
    EXPECT_TRUE(picker->isSelecting());
}

TEST_F(PinningCommandControllerTest, TheGuardIsHeldDuringOnSelectAndReleasedBeforeOnCancel) {
    std::vector<bool> selectingInCallbacks;
    auto begin = [&] {
        commands->beginWindowSelection(
            [&](const SCWindow&, const std::optional<SCDisplay>&, bool) {
                selectingInCallbacks.push_back(commands->isSelecting());
            },
            [&](SelectionCancelReason) {
                selectingInCallbacks.push_back(commands->isSelecting());
            });
        answerRefresh(contentWithDisplay());
    };
    begin();
    picker->choose(SelectionUnpin{notes});
    begin();
    picker->cancelSelection(SelectionCancelReason::closeButton);

    // true comes from onSelect during the unpin choice, and false from onCancel after the
    // close-button cancel.
    EXPECT_EQ(selectingInCallbacks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(commands->isSelecting());
}

TEST_F(PinningCommandControllerTest, NoContentOrNoDisplayReleasesTheGuardWithoutAPicker) {
    const std::optional<FilteredShareableContent> answers[] = {
        std::nullopt, FilteredShareableContent{.displays = {}, .windows = {notes}}};
    for (const auto& answer : answers) {
        commands->startSelectionFromShortcut();
        answerRefresh(answer);
        EXPECT_FALSE(commands->isSelecting());
    }
    EXPECT_EQ(picker->startCount, 0);
#ifndef TOVALO_NO_DEBUG_LOG
    EXPECT_EQ(messages(), (std::vector<std::string>{"No selectable windows available",
                                                    "No selectable windows available"}));
#endif
}

TEST_F(PinningCommandControllerTest, StartingClosesTheMainWindowAndKeepsTheApplicationActive) {
    mainWindow->visible = true;
    commands->startSelectionFromShortcut();

    EXPECT_FALSE(mainWindow->visible);
    EXPECT_EQ(journal->calls(), (std::vector<std::string>{"mainWindow.closeForSelection"}));
    EXPECT_EQ(world.desktop->application()->activationCalls(), (std::vector<bool>{true}));
    EXPECT_EQ(world.desktop->application()->activationPolicy(), ActivationPolicy::regular);
    // The closing state is already cleared once the start returns.
    EXPECT_FALSE(commands->isClosingForSelection());
}

struct PermissionCase {
    bool screenRecording;
    bool accessibility;
};

TEST_F(PinningCommandControllerTest, EveryCommandIsRefusedWithoutEitherPermission) {
    const PermissionCase cases[] = {{false, true}, {true, false}, {false, false}};
    world.manager->present(notes, primary);
    for (const auto& [screenRecording, accessibility] : cases) {
        SCOPED_TRACE(std::string("screen ") + (screenRecording ? "on" : "off") + ", access " +
                     (accessibility ? "on" : "off"));
        permissions->setScreenRecordingGranted(screenRecording);
        permissions->setAccessibilityGranted(accessibility);
        // Cleared for each case so that each iteration compares only its own lines; events are not
        // cleared and add up across the three cases.
        lines.clear();

        commands->startSelectionFromShortcut();
        commands->startSelectionFromMenu();
        commands->startSelectionFromMainView();
        commands->togglePinnedWindows("shortcut");
        commands->togglePinnedWindowsFromMenu();
        runtime->runUntilIdle();

        EXPECT_FALSE(commands->hasPinningPermissions());
        EXPECT_TRUE(pendingRefreshes.empty());
        EXPECT_EQ(picker->startCount, 0);
        // The window pinned before the loop stays pinned, so neither toggle ran.
        EXPECT_TRUE(world.manager->isPinned(notes.windowID));
#ifndef TOVALO_NO_DEBUG_LOG
        const std::string missing =
            std::string("Missing permissions for pinning. Screen recording: ") +
            (screenRecording ? "true" : "false") +
            ", accessibility: " + (accessibility ? "true" : "false");
        // Each of the five commands logs the missing-permissions line and then its own blocked
        // line; the eleventh line comes from the hasPinningPermissions check above.
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{
                      missing, "Blocked window selection: missing permissions", missing,
                      "Blocked window selection from menu: missing permissions", missing,
                      "Blocked window selection (main view button): missing permissions", missing,
                      "Blocked toggle pinned windows (shortcut): missing permissions", missing,
                      "Blocked toggle pinned windows (menu): missing permissions", missing}));
#endif
    }
    // Only the menu's clicks are counted.
    EXPECT_EQ(events().size(), 6u);
    // Six is the two menu commands, start and toggle from the menu, times the three cases: the
    // click is counted even though the command is then refused.
    for (const auto& event : events()) {
        EXPECT_EQ(event.name, "Status Bar Menu - Click");
    }
}

TEST_F(PinningCommandControllerTest, TheToggleUnpinsAllAndRestoresFromTheCachedContent) {
    // Set before the toggle so that the restore finds the window in world.content; no refresh is
    // answered anywhere in this test.
    world.content = contentWithDisplay();
    world.manager->present(notes, primary);

    commands->togglePinnedWindowsFromMenu();
    runtime->runUntilIdle();
    EXPECT_FALSE(world.manager->isPinned(notes.windowID));
    // The shortcut toggle restores the pin without a drain and adds no event; only the menu toggle
    // was counted.
    commands->togglePinnedWindows("shortcut");
    EXPECT_TRUE(world.manager->isPinned(notes.windowID));

    EXPECT_EQ(events(), (std::vector<TrackedEvent>{
                            {"Status Bar Menu - Click", {{"item", "toggle_pinned_windows"}}}}));
#ifndef TOVALO_NO_DEBUG_LOG
    EXPECT_EQ(messages(), (std::vector<std::string>{"Toggled pinned windows from menu",
                                                    "Toggled pinned windows from shortcut"}));
#endif
}

TEST_F(PinningCommandControllerTest, CallbacksDoNothingOnceTheControllerIsGone) {
    commands->startSelectionFromShortcut();
    commands.reset();
    // The parked callback outlives the controller; answering it must not reach the destroyed
    // controller, so no picker is started.
    answerRefresh(contentWithDisplay());
    EXPECT_EQ(picker->startCount, 0);
}

}  // namespace
}  // namespace tovalo
