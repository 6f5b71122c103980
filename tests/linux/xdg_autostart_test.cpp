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

XdgPaths pathsFor(std::map<std::string, std::string> environment) {
    return XdgPaths([environment](const char* name) -> std::optional<std::string> {
        auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

class XdgAutostartTest : public ::testing::Test {
  protected:
    fs::path entry() const { return dir.path() / "config/autostart/tovalo.desktop"; }

    TempDir dir;
    XdgAutostart autostart{pathsFor({{"XDG_CONFIG_HOME", dir.file("config")}}),
                           "/opt/Tovalo Apps/tovalo"};
};

TEST_F(XdgAutostartTest, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
    EXPECT_FALSE(autostart.isRegistered());
    EXPECT_EQ(autostart.registerAtLogin(), std::nullopt);
    EXPECT_TRUE(autostart.isRegistered());
    const std::string text = test_support::readFile(entry());
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/Tovalo Apps/tovalo\"\n"), std::string::npos) << text;
    EXPECT_EQ(test_support::filesIn(entry().parent_path()),
              (std::vector<std::string>{"tovalo.desktop"}))
        << "no temporary left beside it";

    EXPECT_EQ(autostart.registerAtLogin(), std::nullopt) << "registering again is fine";
    EXPECT_EQ(autostart.unregisterAtLogin(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(autostart.isRegistered());
    EXPECT_EQ(autostart.unregisterAtLogin(), std::nullopt) << "nothing to remove is fine";
}

TEST_F(XdgAutostartTest, WithoutXdgConfigHomeTheEntryGoesBelowHome) {
    XdgAutostart fromHome(pathsFor({{"HOME", dir.file("home")}, {"XDG_CONFIG_HOME", "relative"}}),
                          "/usr/bin/tovalo");
    EXPECT_EQ(fromHome.registerAtLogin(), std::nullopt);
    EXPECT_TRUE(fs::exists(dir.path() / "home/.config/autostart/tovalo.desktop"));
    EXPECT_NE(test_support::readFile(dir.path() / "home/.config/autostart/tovalo.desktop")
                  .find("\nExec=/usr/bin/tovalo\n"),
              std::string::npos);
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
        std::error_code ignored;
        fs::permissions(dir.path() / "config/autostart", fs::perms::owner_all,
                        fs::perm_options::add, ignored);
        fs::remove_all(dir.path() / "config", ignored);
        c.arrange();
        const auto error = autostart.registerAtLogin();
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->domain, kLaunchAtLoginErrorDomain) << c.what;
        EXPECT_NE(error->code, 0) << c.what;
        EXPECT_NE(error->description.find("autostart"), std::string::npos) << error->description;
        EXPECT_FALSE(autostart.isRegistered()) << c.what;
    }
}

TEST_F(XdgAutostartTest, AnEntryThatCannotBeRemovedFailsAndStays) {
    // Something else sits under the entry's name: unlink refuses a folder, also for root.
    fs::create_directories(entry() / "inside");
    const auto error = autostart.unregisterAtLogin();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, kLaunchAtLoginErrorDomain);
    EXPECT_TRUE(fs::exists(entry()));
}

TEST_F(XdgAutostartTest, WithoutAnyConfigurationFolderOrOwnPathNothingIsWritten) {
    XdgAutostart homeless(pathsFor({}), "/usr/bin/tovalo");
    // HOME from the password database may still exist; only a truly unknown one fails.
    if (!homeless.entryPath()) {
        EXPECT_TRUE(homeless.registerAtLogin().has_value());
        EXPECT_EQ(homeless.unregisterAtLogin(), std::nullopt);
    }
    XdgAutostart pathless(pathsFor({{"XDG_CONFIG_HOME", dir.file("config")}}), "tovalo");
    const auto error = pathless.registerAtLogin();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, EINVAL);
    EXPECT_FALSE(fs::exists(entry()));
}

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
