/*
 * Tests launch-at-login registration through XDG autostart: the entry written is the installed
 * desktop entry with the main group's Exec pointing at this executable and autostart enabled,
 * placed in the autostart folder under XDG_CONFIG_HOME or HOME. Registering also removes an entry
 * under the older file name, unregistering removes both, and failures come back as errors in
 * kLaunchAtLoginErrorDomain. The fixture points XDG_CONFIG_HOME into a temp directory and uses an
 * executable path with a space so that Exec quoting is exercised. Exec escaping is tested on its
 * own through execArgument.
 */
#include "platform/linux/xdg_autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tovalo {
namespace {

using test_support::TempDir;
namespace fs = std::filesystem;

// Builds XdgPaths from a fixed map instead of the process environment; an absent name gives
// nullopt.
XdgPaths pathsFor(std::map<std::string, std::string> environment) {
    return XdgPaths([environment](const char* name) -> std::optional<std::string> {
        auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

// The installed entry as the package ships it, with an action of its own.
constexpr const char* kInstalledEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Tovalo\n"
    "Comment[zh_CN]=\xe7\xbd\xae\xe9\xa1\xb6\n"
    "Exec=tovalo\n"
    "Icon=com.example.Tovalo\n"
    "Actions=Pick;\n"
    "\n"
    "[Desktop Action Pick]\n"
    "Name=Pick a Window\n"
    "Exec=tovalo ctl select\n";
// The legacy entry is tovalo.desktop in the same folder, so both names can exist side by side.
constexpr const char* kEntryName = "com.example.Tovalo.desktop";

class XdgAutostartTest : public ::testing::Test {
  protected:
    fs::path entry() const { return dir.path() / "config/autostart" / kEntryName; }
    fs::path legacyEntry() const { return dir.path() / "config/autostart/tovalo.desktop"; }

    TempDir dir;
    // The space in the executable path forces the quoted form of Exec seen in the expected texts.
    XdgAutostart autostart{pathsFor({{"XDG_CONFIG_HOME", dir.file("config")}}),
                           "/opt/Tovalo Apps/tovalo", kEntryName, kInstalledEntry};
};

TEST_F(XdgAutostartTest, TheEntryIsTheInstalledOneStartingThisExecutable) {
    struct Case {
        const char* what;
        std::string installed;
        std::string expected;
    };
    // In the first case only the main group's Exec changes and X-GNOME-Autostart-enabled=true is
    // added at the end of that group, after its blank line and before the action group, whose Exec
    // stays. In the second case the old false line is dropped, then Exec and the enabled line are
    // added, ending with the newline the input lacked.
    const std::vector<Case> cases = {
        {"installed entry: only the main group's Exec changes", kInstalledEntry,
         "[Desktop Entry]\nType=Application\nName=Tovalo\nComment[zh_CN]=\xe7\xbd\xae\xe9\xa1\xb6\n"
         "Exec=\"/opt/Tovalo Apps/tovalo\"\nIcon=com.example.Tovalo\nActions=Pick;\n\n"
         "X-GNOME-Autostart-enabled=true\n"
         "[Desktop Action Pick]\nName=Pick a Window\nExec=tovalo ctl select\n"},
        {"no Exec and no final newline: one is added",
         "[Desktop Entry]\nName=Tovalo\nX-GNOME-Autostart-enabled=false",
         "[Desktop Entry]\nName=Tovalo\nExec=\"/opt/Tovalo Apps/tovalo\"\n"
         "X-GNOME-Autostart-enabled=true\n"},
    };
    for (const auto& c : cases) {
        // A new XdgAutostart per case, since the installed text is a constructor argument.
        const XdgAutostart made(pathsFor({{"XDG_CONFIG_HOME", dir.file("config")}}),
                                "/opt/Tovalo Apps/tovalo", kEntryName, c.installed);
        EXPECT_EQ(made.entryText(), c.expected) << c.what;
    }
}

TEST_F(XdgAutostartTest, AnEntryOfAnEarlierVersionCountsAndGoesWithTheNewOne) {
    // An entry under the old name alone counts as registered; registering writes the new one and
    // deletes the old, leaving one file.
    test_support::writeFile(legacyEntry(), "[Desktop Entry]\nExec=/usr/bin/tovalo\n");
    EXPECT_TRUE(autostart.isRegistered());
    EXPECT_EQ(autostart.registerAtLogin(), std::nullopt);
    EXPECT_EQ(test_support::filesIn(entry().parent_path()), (std::vector<std::string>{kEntryName}))
        << "two entries would start the program twice";

    // The old entry is written again so that unregistering has to remove it as well as the new
    // one.
    test_support::writeFile(legacyEntry(), "[Desktop Entry]\nExec=/usr/bin/tovalo\n");
    EXPECT_EQ(autostart.unregisterAtLogin(), std::nullopt);
    EXPECT_FALSE(fs::exists(legacyEntry()));
    EXPECT_FALSE(autostart.isRegistered());
}

TEST_F(XdgAutostartTest, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
    EXPECT_FALSE(autostart.isRegistered());
    EXPECT_EQ(autostart.registerAtLogin(), std::nullopt);
    EXPECT_TRUE(autostart.isRegistered());
    const std::string text = test_support::readFile(entry());
    // The file on disk matches entryText byte for byte.
    EXPECT_EQ(text, autostart.entryText());
    EXPECT_EQ(test_support::filesIn(entry().parent_path()), (std::vector<std::string>{kEntryName}))
        << "no temporary left beside it";

    EXPECT_EQ(autostart.registerAtLogin(), std::nullopt) << "registering again is fine";
    EXPECT_EQ(autostart.unregisterAtLogin(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(autostart.isRegistered());
    EXPECT_EQ(autostart.unregisterAtLogin(), std::nullopt) << "nothing to remove is fine";
}

TEST_F(XdgAutostartTest, WithoutXdgConfigHomeTheEntryGoesBelowHome) {
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory spec requires, so the entry
    // goes to HOME/.config/autostart.
    XdgAutostart fromHome(pathsFor({{"HOME", dir.file("home")}, {"XDG_CONFIG_HOME", "relative"}}),
                          "/usr/bin/tovalo", kEntryName, kInstalledEntry);
    EXPECT_EQ(fromHome.registerAtLogin(), std::nullopt);
    const fs::path written = dir.path() / "home/.config/autostart" / kEntryName;
    // A path with no characters needing escape is written unquoted.
    EXPECT_NE(test_support::readFile(written).find("\nExec=/usr/bin/tovalo\n"), std::string::npos);
}

TEST_F(XdgAutostartTest, AFolderThatCannotBeWrittenFailsWithTheReason) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool needsPermissions;
    };
    const std::vector<Case> cases = {
        {"the autostart folder is a file",
         [&] { test_support::writeFile(dir.path() / "config/autostart", "not a folder"); }, false},
        {"the autostart folder is read-only",
         [&] {
             fs::create_directories(dir.path() / "config/autostart");
             ::chmod((dir.path() / "config/autostart").c_str(), 0500);
         },
         true},
    };
    for (const auto& c : cases) {
        if (c.needsPermissions && ::geteuid() == 0) {
            continue;  // root writes into read-only folders; the first case covers the path
        }
        // Before each case the previous read-only folder gets write permission back so remove_all
        // can clear it; errors are ignored because on the first pass nothing exists yet.
        std::error_code ignored;
        fs::permissions(dir.path() / "config/autostart", fs::perms::owner_all,
                        fs::perm_options::add, ignored);
        fs::remove_all(dir.path() / "config", ignored);
        c.arrange();
        const auto error = autostart.registerAtLogin();
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->domain, kLaunchAtLoginErrorDomain) << c.what;
        EXPECT_NE(error->code, 0) << c.what;
        // The description names the autostart folder, so the reason can be read from the error.
        EXPECT_NE(error->description.find("autostart"), std::string::npos) << error->description;
        EXPECT_FALSE(autostart.isRegistered()) << c.what;
    }
}

TEST_F(XdgAutostartTest, AnEntryThatCannotBeRemovedFailsAndStays) {
    // Something else sits under the entry's name: unlink refuses a folder, also for root.
    fs::create_directories(entry() / "inside");
    // Unlinking a non-empty directory fails, so the error is reported and the directory stays.
    const auto error = autostart.unregisterAtLogin();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, kLaunchAtLoginErrorDomain);
    EXPECT_TRUE(fs::exists(entry()));
}

TEST_F(XdgAutostartTest, WithoutAnyConfigurationFolderOrOwnPathNothingIsWritten) {
    XdgAutostart homeless(pathsFor({}), "/usr/bin/tovalo", kEntryName, kInstalledEntry);
    // HOME from the password database may still exist; only a truly unknown one fails.
    if (!homeless.entryPath()) {
        // With no entry path, registering fails while unregistering succeeds with nothing to
        // remove.
        EXPECT_TRUE(homeless.registerAtLogin().has_value());
        EXPECT_EQ(homeless.unregisterAtLogin(), std::nullopt);
    }
    // A bare name instead of an absolute executable path is refused with EINVAL before anything is
    // written.
    XdgAutostart pathless(pathsFor({{"XDG_CONFIG_HOME", dir.file("config")}}), "tovalo", kEntryName,
                          kInstalledEntry);
    const auto error = pathless.registerAtLogin();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, EINVAL);
    EXPECT_FALSE(fs::exists(entry()));
}

// Percent is doubled without quoting; a space forces quotes; $, ", ` and backslash force quotes
// and get a backslash, and the value's own string escaping then doubles every backslash. Example:
// $ becomes \$ inside quotes, then \\$ in the file, written as "\\\\$" in the C++ literal.
TEST(XdgAutostartExecTest, ArgumentsAreQuotedAndEscapedAsTheDesktopEntryRulesSay) {
    struct Case {
        std::string argument;
        std::string exec;
    };
    const std::vector<Case> cases = {
        {"/usr/bin/tovalo", "/usr/bin/tovalo"},
        {"/opt/my apps/tovalo", "\"/opt/my apps/tovalo\""},
        {"/opt/100%/tovalo", "/opt/100%%/tovalo"},
        {"/opt/$HOME/tovalo", "\"/opt/\\\\$HOME/tovalo\""},
        {"/opt/a\"b/tovalo", "\"/opt/a\\\\\"b/tovalo\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/`x`", "\"/opt/\\\\`x\\\\`\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgAutostart::execArgument(c.argument), c.exec) << c.argument;
    }
}

}  // namespace
}  // namespace tovalo
