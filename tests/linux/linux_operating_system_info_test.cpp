/*
 * Checks two static helpers of LinuxOperatingSystemInfo with table-driven cases. parseRelease
 * turns a kernel release string into a three-part version. preferredLanguages builds a language
 * list from locale variables, which it reads through a lookup callback rather than the process
 * environment. Each row prints its input when it fails.
 */
#include "platform/linux/linux_operating_system_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tovalo {
namespace {

TEST(LinuxOperatingSystemInfoTest, ReadsTheKernelReleaseAsAVersion) {
    struct Case {
        std::string release;
        OperatingSystemVersion expected;
    };
    const std::vector<Case> cases = {
        {"6.1.0-18-amd64", {6, 1, 0}},
        {"5.15.133.1-microsoft-standard-WSL2", {5, 15, 133}},
        {"6.8", {6, 8, 0}},
        {"", {0, 0, 0}},
        {"garbage", {0, 0, 0}},
        {"4.x.2", {4, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinuxOperatingSystemInfo::parseRelease(c.release), c.expected) << c.release;
    }
}

TEST(LinuxOperatingSystemInfoTest, PreferredLanguagesFollowTheGettextRules) {
    using Environment = std::map<std::string, std::string>;
    struct Case {
        Environment environment;
        std::vector<std::string> expected;
    };
    // A codeset after a dot and a modifier after @ are stripped from the locale, so zh_CN.UTF-8
    // and de_DE@euro become zh_CN and de_DE.
    const std::vector<Case> cases = {
        {{}, {}},
        {{{"LANG", "zh_CN.UTF-8"}}, {"zh_CN"}},
        {{{"LANG", "de_DE@euro"}}, {"de_DE"}},
        // LC_ALL wins over LC_MESSAGES, which wins over LANG; empty ones do not count.
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, {"zh_CN"}},
        {{{"LANG", "en_US"}, {"LC_MESSAGES", "zh_CN"}, {"LC_ALL", "fr_FR"}}, {"fr_FR"}},
        {{{"LANG", "zh_CN"}, {"LC_ALL", ""}}, {"zh_CN"}},
        // LANGUAGE comes first, then the locale's language; empty entries are skipped.
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN:de::en"}}, {"zh_CN", "de", "en", "en_US"}},
        // The C locale means no language, whatever LANGUAGE says.
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}, {}},
        {{{"LC_ALL", "POSIX"}, {"LANG", "zh_CN"}}, {}},
    };
    for (const auto& c : cases) {
        // Answers from the row's map: an absent name gives nullopt, while an empty value comes
        // back as an empty string, which lets the LC_ALL="" row check that empty values are passed
        // over.
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            auto it = c.environment.find(name);
            if (it == c.environment.end())
                return std::nullopt;
            return it->second;
        };
        std::string description;
        for (const auto& [name, value] : c.environment)
            description += name + "=" + value + " ";
        EXPECT_EQ(LinuxOperatingSystemInfo::preferredLanguages(lookup), c.expected) << description;
    }
}

}  // namespace
}  // namespace tovalo
