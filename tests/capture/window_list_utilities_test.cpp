/*
 * Tests the window-list helpers: choosing the display a window overlaps most, filtering windows
 * for one display under exclusions and pins, ordering windows by canonical app name and title,
 * listing each window once across displays, and deriving trimmed names, titles and icons. Most
 * tests run a table of cases in a loop and stream each case's name so a failure says which row
 * broke. FakeContext turns plain sets and a map into the three callbacks of a WindowListContext.
 * The presentation tests read the workspace of a simulated desktop driven by a manual dispatch
 * runtime.
 */
#include "capture/window_list_utilities.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/canonical_string_order.h"
#include "base/manual_dispatch_runtime.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_running_application.h"
#include "platform/sim/sim_workspace.h"

namespace tovalo {
namespace {

// Two side-by-side displays, the second deliberately with the smaller ID.
const SCDisplay kLeft{5, Rect{0, 0, 1000, 800}, 1000, 800};
// Its ID 3 is below kLeft's 5, so a case that expects 5 shows the choice follows overlap or vector
// order, not the smaller ID.
const SCDisplay kRight{3, Rect{1000, 0, 1000, 800}, 1000, 800};
// Left comes first here, and vector order is what settles equal overlaps in bestDisplayID.
const std::vector<SCDisplay> kDisplays{kLeft, kRight};

// The owner gets bundle identifier "org.example." plus the app name, and the same name as its
// display name. Passing nullopt for app leaves owningApplication empty, which is how the no-owner
// cases are built.
SCWindow makeWindow(WindowID id, Rect frame, std::optional<std::string> app = "Editor",
                    std::optional<std::string> title = "Notes", bool onScreen = true) {
    SCWindow window{id, frame, std::move(title), std::nullopt, onScreen};
    if (app) {
        window.owningApplication = SCRunningApplication{"org.example." + *app, *app, 100};
    }
    return window;
}

// Keeps input order, so order-sensitive results can be compared as plain ID vectors.
std::vector<WindowID> idsOf(const std::vector<SCWindow>& windows) {
    std::vector<WindowID> ids;
    for (const auto& w : windows) {
        ids.push_back(w.windowID);
    }
    return ids;
}

TEST(WindowListUtilitiesTest, BestDisplayIsTheLargestOverlap) {
    struct Case {
        const char* name;
        Rect frame;
        std::vector<SCDisplay> displays;
        std::optional<DisplayID> expected;
    };
    // Overlap is the shared area. For "mostly right", x 900..1200 covers 100 on the left display
    // and 200 on the right, so 3 wins. For "mostly left", 800..1100 covers 200 against 100. For
    // 900..1100 both get 100, and the display listed first wins. A frame that only touches an edge
    // shares zero area, so it gets no display.
    const std::vector<Case> cases = {
        {"inside one", Rect{100, 100, 200, 200}, kDisplays, 5},
        {"mostly right", Rect{900, 0, 300, 100}, kDisplays, 3},
        {"mostly left", Rect{800, 0, 300, 100}, kDisplays, 5},
        {"equal overlap keeps the earlier display", Rect{900, 0, 200, 100}, kDisplays, 5},
        {"equal overlap, other order", Rect{900, 0, 200, 100}, {kRight, kLeft}, 3},
        {"touching an edge only", Rect{-200, 0, 200, 100}, kDisplays, std::nullopt},
        {"touching the shared edge", Rect{1000, 900, 100, 100}, kDisplays, std::nullopt},
        {"off every display", Rect{5000, 5000, 10, 10}, kDisplays, std::nullopt},
        {"no displays", Rect{0, 0, 10, 10}, {}, std::nullopt},
    };
    // Every case uses window ID 1. Only the frame and the display list vary.
    for (const Case& c : cases) {
        EXPECT_EQ(WindowListUtilities::bestDisplayID(makeWindow(1, c.frame), c.displays),
                  c.expected)
            << c.name;
    }
}

// Scripted exclusions and pins.
struct FakeContext {
    // Window IDs for which the exclusion callback returns true.
    std::set<WindowID> excluded;
    // Cached display per pinned window. A missing key makes the lookup return nullopt.
    std::map<WindowID, DisplayID> pinnedDisplays;
    // Kept apart from pinnedDisplays so a window can be pinned without a cached display, as window
    // 6 is.
    std::set<WindowID> pinned;

    // The lambdas capture this, so the returned context must not outlive the FakeContext. They
    // read the sets when called, so later edits to the sets are seen.
    WindowListContext context() const {
        return WindowListContext{
            [this](const SCWindow& w) { return excluded.contains(w.windowID); },
            [this](WindowID id) -> std::optional<DisplayID> {
                const auto it = pinnedDisplays.find(id);
                if (it == pinnedDisplays.end()) {
                    return std::nullopt;
                }
                return it->second;
            },
            [this](WindowID id) { return pinned.contains(id); }};
    }
};

// The left display lists 1, which is on screen, owned and not excluded, and 5, which is pinned
// with the left display cached even though it is hidden and now on the right. Window 2 is off
// screen and unpinned, 3 has no owner, 4 and 7 are excluded, and 8 overlaps nothing. The right
// display gets only 6, placed by best overlap.
TEST(WindowListUtilitiesTest, WindowsOnADisplay) {
    FakeContext fake;
    const Rect onLeft{100, 100, 400, 300};
    const Rect onRight{1100, 100, 400, 300};
    const std::vector<SCWindow> windows = {
        makeWindow(1, onLeft, "Editor", "A"),
        makeWindow(2, onLeft, "Editor", "B", /*onScreen=*/false),
        makeWindow(3, onLeft, std::nullopt, "No owner"),
        makeWindow(4, onLeft, "Mail", "Excluded"),
        // Pinned on the left display, since moved to the right and hidden.
        makeWindow(5, onRight, "Editor", "Pinned moved", false),
        // Pinned, no cached display yet, off screen: listed under its best display.
        makeWindow(6, onRight, "Editor", "Pinned uncached", false),
        // Excluded wins even over a pin.
        makeWindow(7, onLeft, "Mail", "Excluded pinned"),
        makeWindow(8, Rect{5000, 5000, 10, 10}, "Editor", "Nowhere"),
    };
    // Window 7 is excluded, pinned and given a cached display, so its absence from both lists
    // shows exclusion is checked first.
    fake.excluded = {4, 7};
    fake.pinnedDisplays = {{5, kLeft.displayID}, {7, kLeft.displayID}};
    fake.pinned = {5, 6, 7};

    // context() is called once per query; each call builds a fresh context over the same sets.
    EXPECT_EQ(idsOf(WindowListUtilities::windows(kLeft, windows, kDisplays, fake.context())),
              (std::vector<WindowID>{1, 5}));
    EXPECT_EQ(idsOf(WindowListUtilities::windows(kRight, windows, kDisplays, fake.context())),
              (std::vector<WindowID>{6}));
    // Without a context nothing is excluded or pinned.
    EXPECT_EQ(idsOf(WindowListUtilities::windows(kLeft, windows, kDisplays, {})),
              (std::vector<WindowID>{1, 4, 7}));
}

// Windows sort by app name, then title, by code point under canonical equivalence. A leading space
// sorts first, uppercase comes before lowercase ("Zebra" before "apple"), and "Untitled Window"
// comes before "b". Missing names use "Unknown App", and missing titles use "Untitled Window".
// Window 4's "Unknown App" sorts before every "Zebra".
TEST(WindowListUtilitiesTest, WindowOrderIsCaseSensitiveCanonicalAndStable) {
    const Rect frame{100, 100, 400, 300};
    const std::vector<SCWindow> windows = {
        makeWindow(1, frame, "apple", "x"),
        makeWindow(2, frame, "Zebra", "x"),
        makeWindow(3, frame, "Zebra", "b"),
        makeWindow(4, frame, std::nullopt, "x"),      // "Unknown App"
        makeWindow(5, frame, "Zebra", std::nullopt),  // "Untitled Window"
        makeWindow(6, frame, "Caf\u00E9", "t"),       // precomposed é
        makeWindow(7, frame, "Cafe\u0301", "t"),      // e + combining acute: equal
        makeWindow(8, frame, "Cafe", "t"),
        makeWindow(9, frame, "Caff", "t"),     // f (U+0066) < é (U+00E9)
        makeWindow(10, frame, " Zebra", "x"),  // untrimmed: space sorts first
    };
    std::vector<SCWindow> sorted = windows;
    // stable_sort keeps 6 before 7, because the two compare equal once normalized.
    std::stable_sort(sorted.begin(), sorted.end(), WindowListUtilities::windowOrderLess);
    EXPECT_EQ(idsOf(sorted), (std::vector<WindowID>{10, 8, 9, 6, 7, 4, 5, 3, 2, 1}));
}

// compareCanonically returns -1, 0 or 1. Canonically equivalent spellings compare equal: composed
// and decomposed letters, the Angstrom sign, reordered combining marks, and a Hangul syllable
// against its jamo. Anything else compares by code point, with a proper prefix first.
TEST(WindowListUtilitiesTest, CanonicalComparison) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const std::vector<Case> cases = {
        {"Zed", "apple", -1},
        {"abc", "abc", 0},
        {"ab", "abc", -1},
        {"\u00C5ngstr\u00F6m", "A\u030Angstro\u0308m", 0},
        {"\u212B", "\u00C5", 0},                // the Angstrom sign is Å
        {"a\u0323\u0301", "a\u0301\u0323", 0},  // marks of different classes reorder
        {"\uD55C", "\u1112\u1161\u11AB", 0},    // Hangul syllable and its jamo
        {"\u00E9", "f", 1},
        {"\xFF", "\uFFFD", 0},  // ill-formed bytes read as U+FFFD
        {"\U0001F600", "\uFFFD", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareCanonically(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result, so every case also checks antisymmetry.
        EXPECT_EQ(compareCanonically(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// Window 1 comes twice. Its first frame lies on the right display and its second on the left, and
// it is listed once under 5, the first display in kDisplays that claims it. The whole list is
// ordered by app and title, then by display ID: Browser, Editor, then Mail on 3 before Mail on 5.
TEST(WindowListUtilitiesTest, EntriesListEachWindowOnceUnderTheFirstClaimingDisplay) {
    FakeContext fake;
    const std::vector<SCWindow> windows = {
        // The same window reported twice with different frames: two displays claim it.
        makeWindow(1, Rect{1100, 100, 400, 300}, "Editor", "Twice"),
        makeWindow(1, Rect{100, 100, 400, 300}, "Editor", "Twice"),
        // Same application and title on both displays: the smaller display ID comes first.
        makeWindow(2, Rect{100, 100, 400, 300}, "Mail", "Inbox"),
        makeWindow(3, Rect{1100, 100, 400, 300}, "Mail", "Inbox"),
        makeWindow(4, Rect{100, 100, 400, 300}, "Browser", "Home"),
    };

    // The FakeContext is left empty, so nothing is excluded or pinned.
    const auto entries = WindowListUtilities::entries(kDisplays, windows, fake.context());

    std::vector<std::pair<WindowID, DisplayID>> listed;
    for (const auto& entry : entries) {
        listed.emplace_back(entry.window.windowID, entry.display.displayID);
    }
    const std::vector<std::pair<WindowID, DisplayID>> expected = {{4, 5}, {1, 5}, {3, 3}, {2, 5}};
    EXPECT_EQ(listed, expected);
}

// Members are built in declaration order: runtime, then desktop, then a reference into the
// desktop's workspace. The desktop must outlive that reference.
class WindowPresentationTest : public ::testing::Test {
  protected:
    std::shared_ptr<ManualDispatchRuntime> runtime = ManualDispatchRuntime::make();
    std::shared_ptr<sim::SimDesktop> desktop = sim::SimDesktop::make(runtime);
    const Workspace& workspace = *desktop->workspace();

    // Every window gets ID 1, a 100 × 100 frame and on-screen state. The strings pass through
    // untouched so the trimming under test sees them raw.
    static SCWindow windowOf(std::string bundleID, std::string name,
                             std::optional<std::string> title) {
        return SCWindow{1, Rect{0, 0, 100, 100}, std::move(title),
                        SCRunningApplication{std::move(bundleID), std::move(name), 100}, true};
    }
};

// Trimming removes leading and trailing Unicode spaces and line breaks but keeps inner runs. A
// blank name falls back to the trimmed bundle identifier and then to "Unknown App". A blank or
// missing title becomes nullopt. Every case expects an icon even though nothing is launched here.
TEST_F(WindowPresentationTest, NamesAndTitlesAreTrimmedWithFallbacks) {
    struct Case {
        const char* name;
        SCWindow window;
        std::string appName;
        std::optional<std::string> title;
    };
    // windowOf always sets an owner, so it is cleared afterwards.
    SCWindow noOwner = windowOf("", "", "Notes");
    noOwner.owningApplication.reset();
    const std::vector<Case> cases = {
        {"plain", windowOf("org.example.Editor", "Editor", "Notes"), "Editor", "Notes"},
        {"unicode spaces and line breaks",
         windowOf("org.example.Editor", "\u00A0Editor\u3000\n", "\t Notes \u2028"), "Editor",
         "Notes"},
        {"blank name falls back to the identifier",
         windowOf(" org.example.Editor ", " \u2003", "Notes"), "org.example.Editor", "Notes"},
        {"blank name and identifier", windowOf("\n", "", "Notes"), "Unknown App", "Notes"},
        {"no owning application", noOwner, "Unknown App", "Notes"},
        {"blank title", windowOf("org.example.Editor", "Editor", " \r\n"), "Editor", std::nullopt},
        {"no title", windowOf("org.example.Editor", "Editor", std::nullopt), "Editor",
         std::nullopt},
        {"inner spaces stay", windowOf("b", "My  App", " A  B "), "My  App", "A  B"},
    };
    for (const Case& c : cases) {
        const auto presentation = WindowListUtilities::presentation(c.window, workspace);
        EXPECT_EQ(presentation.appName, c.appName) << c.name;
        EXPECT_EQ(presentation.title, c.title) << c.name;
        EXPECT_TRUE(presentation.icon) << c.name;
    }
}

// The running app matched by trimmed bundle identifier supplies its icon. If that app has no icon,
// or nothing matches, an installed app found by the passed app name is used, and failing that a
// generic app-type icon.
TEST_F(WindowPresentationTest, IconFallsBackFromRunningAppToInstalledAppToGenericIcon) {
    auto editor = desktop->launchApp("org.example.Editor", "Editor");
    auto blank = desktop->launchApp("org.example.Blank", "Blank");
    // Blank runs but has no icon, so lookup must fall through to the installed-app step.
    blank->setIcon(nullptr);
    desktop->installApp("Viewer", "org.example.Viewer", "/Applications/Viewer.app");

    struct Case {
        const char* name;
        SCWindow window;
        std::string appName;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"running application", windowOf(" org.example.Editor\n", "Editor", "x"), "Editor",
         "icon of org.example.Editor"},
        {"running without icon, installed by name", windowOf("org.example.Blank", "Blank", "x"),
         "Viewer", "icon of file /Applications/Viewer.app"},
        {"not running, installed by name", windowOf("org.example.Viewer", "Viewer", "x"), "Viewer",
         "icon of file /Applications/Viewer.app"},
        {"blank identifier", windowOf("  ", "Viewer", "x"), "Viewer",
         "icon of file /Applications/Viewer.app"},
        {"unknown everywhere", windowOf("org.example.Gone", "Gone", "x"), "Gone",
         "icon of type app"},
    };
    for (const Case& c : cases) {
        // appName is passed separately, and the installed-app step uses it: the Blank row gets
        // Viewer's file icon because its appName is "Viewer".
        const ImageRef icon = WindowListUtilities::appIcon(c.window, c.appName, workspace);
        ASSERT_TRUE(icon) << c.name;
        EXPECT_EQ(icon->description(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tovalo
