// The installed applications on a scratch XDG tree: which entries are listed, which one wins
// when several folders hold the same desktop-file id, and which translated name is shown.

#include "platform/x11/x11_installed_applications.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tovalo::x11 {
namespace {

using test_support::TempDir;

// Each test gets a fresh scratch tree in `dir`, and `applications` reads the data folders home,
// local and system in that order. `dir` must stay declared before `applications`, because the
// member initializer calls `root()`, which reads `dir`.
class X11InstalledApplicationsTest : public ::testing::Test {
  protected:
    // `folder` is "home", "local" or "system"; the tree's data folders in that order.
    void entry(const std::string& folder, const std::string& relative, const std::string& body) {
        // The "[Desktop Entry]" header is added here, so each test's body lists only keys.
        test_support::writeFile(dir.path() / folder / "applications" / relative,
                                "[Desktop Entry]\n" + body);
    }
    std::string root(const std::string& folder) const { return dir.file(folder); }
    // id → name, for every listed application.
    std::map<std::string, std::string> listed(std::string_view locale = "en") const {
        // The result is keyed by id, so a comparison also checks that no unexpected id is listed.
        std::map<std::string, std::string> names;
        for (const auto& app : applications.scan(locale)) {
            names[app.bundleIdentifier] = app.name;
        }
        return names;
    }

    TempDir dir;
    // The earlier folder in this list takes precedence when two folders hold the same desktop-file
    // id.
    X11InstalledApplications applications{{root("home"), root("local"), root("system")}};
};

TEST_F(X11InstalledApplicationsTest, EarlierFoldersOverrideLaterOnesAndHiddenEntriesAreLeftOut) {
    // Editor sits in home and in system, so home's "My Editor" is listed.
    entry("system", "org.example.Editor.desktop", "Type=Application\nName=Editor\n");
    entry("home", "org.example.Editor.desktop", "Type=Application\nName=My Editor\n");
    // Hidden in the user's folder: the system's entry counts as deleted.
    entry("system", "org.example.Mail.desktop", "Type=Application\nName=Mail\n");
    // Mail is hidden in home, so it is left out entirely, even though system's copy is not hidden.
    entry("home", "org.example.Mail.desktop", "Type=Application\nName=Mail\nHidden=true\n");
    // The earlier folder wins even when the later one is not hidden.
    entry("local", "org.example.Player.desktop", "Type=Application\nName=Player\nNoDisplay=true\n");
    // Player in local has NoDisplay, and local wins over system, so Player is not listed.
    entry("system", "org.example.Player.desktop", "Type=Application\nName=Player\n");
    // A Link entry is not an application and is not listed.
    entry("system", "org.example.Site.desktop", "Type=Link\nName=Site\nURL=https://a.example\n");
    // The file sits in a subfolder, so its id becomes "kde-org.kde.Console".
    entry("system", "kde/org.kde.Console.desktop", "Type=Application\nName=Console\n");
    // An entry without a Name is listed under its id.
    entry("local", "org.example.Nameless.desktop", "Type=Application\n");
    // The file lacks the .desktop suffix, so it is ignored despite its valid contents.
    entry("system", "notes.txt", "Type=Application\nName=Not an entry\n");

    EXPECT_EQ(listed(), (std::map<std::string, std::string>{
                            {"kde-org.kde.Console", "Console"},
                            {"org.example.Editor", "My Editor"},
                            {"org.example.Nameless", "org.example.Nameless"},
                        }));
}

TEST_F(X11InstalledApplicationsTest, NamesFollowTheInterfaceLanguageByTheDesktopEntryRules) {
    // Files has no plain Name[zh], so the chosen name shows which Chinese variant matched.
    entry("system", "a.desktop",
          "Type=Application\nName=Files\nName[zh_CN]=文件\nName[zh_TW]=檔案\nName[de]=Dateien\n");
    entry("system", "b.desktop", "Type=Application\nName=Clock\nName[zh_TW]=時鐘\n");
    // Colour tests precedence: en_GB beats en, en beats Name, and the @latin modifier must match
    // too.
    entry("system", "c.desktop",
          "Type=Application\nName=Colour\nName[en_GB]=Colour (GB)\nName[en]=Color\n"
          "Name[sr@latin]=Boja\n");
    struct Case {
        std::string_view locale;
        std::map<std::string, std::string> names;
    };
    // Worked rows: an empty locale takes plain Name ("Colour"), while "en" takes Name[en]
    // ("Color"). "de-AT" finds no de_AT, so it falls back to de ("Dateien"). "sr-RS@latin" finds
    // sr@latin ("Boja").
    const std::vector<Case> cases = {
        {"en", {{"a", "Files"}, {"b", "Clock"}, {"c", "Color"}}},
        {"", {{"a", "Files"}, {"b", "Clock"}, {"c", "Colour"}}},
        // Simplified Chinese: zh_CN, never the traditional zh_TW.
        {"zh-Hans", {{"a", "文件"}, {"b", "Clock"}, {"c", "Colour"}}},
        {"en-GB", {{"a", "Files"}, {"b", "Clock"}, {"c", "Colour (GB)"}}},
        {"de-AT", {{"a", "Dateien"}, {"b", "Clock"}, {"c", "Colour"}}},
        {"sr-RS@latin", {{"a", "Files"}, {"b", "Clock"}, {"c", "Boja"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listed(c.locale), c.names) << c.locale;
    }
}

TEST_F(X11InstalledApplicationsTest, AChosenFileIsAnApplicationOnlyWhenItIsAnApplicationEntry) {
    entry("system", "kde/org.kde.Console.desktop", "Type=Application\nName=Console\n");
    entry("system", "org.example.Site.desktop", "Type=Link\nName=Site\n");
    test_support::writeFile(dir.path() / "Desktop/tool.desktop",
                            "[Desktop Entry]\nType=Application\nName=Tool\n");
    test_support::writeFile(dir.path() / "Desktop/readme.txt",
                            "[Desktop Entry]\nType=Application\n");
    struct Case {
        std::string path;
        std::optional<std::string> id;
    };
    // A path is accepted after ".." is resolved. A file outside the data folders takes its file
    // name as id. A non-.desktop file, a Link entry or a missing file yields no application.
    const std::vector<Case> cases = {
        {root("system") + "/applications/kde/org.kde.Console.desktop", "kde-org.kde.Console"},
        {root("system") + "/applications/kde/../kde/org.kde.Console.desktop",
         "kde-org.kde.Console"},
        {dir.file("Desktop/tool.desktop"), "tool"},  // outside the data folders: its file name
        {dir.file("Desktop/readme.txt"), std::nullopt},
        {root("system") + "/applications/org.example.Site.desktop", std::nullopt},
        {dir.file("Desktop/missing.desktop"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto app = applications.applicationAt(c.path, "en");
        // Both sides are compared as optional ids, so an expected absence matches a missing
        // result.
        EXPECT_EQ(app ? std::optional<std::string>(app->bundleIdentifier) : std::nullopt, c.id)
            << c.path;
    }
    // The lookup goes by id, and the reported path points to the file under system's applications
    // folder.
    const auto console = applications.application("kde-org.kde.Console", "en");
    ASSERT_TRUE(console.has_value());
    EXPECT_EQ(console->name, "Console");
    EXPECT_EQ(console->path, root("system") + "/applications/kde/org.kde.Console.desktop");
    EXPECT_FALSE(applications.application("org.gone.App", "en").has_value());
}

}  // namespace
}  // namespace tovalo::x11
