/*
 * Tests TelemetryConfig::load. It starts from the built-in values, overlays a JSON file named
 * kFileName in the given directory, then overlays environment values read through a lookup
 * callback. Wherever a later source is missing, unreadable or fails validation, the earlier value
 * stays. Each fixture test gets its own mkdtemp directory, which TearDown removes. Expected
 * results copy builtIn() and apply per-case changes, so the checks hold whatever defaults the
 * build carries. The file also checks that errorReportingEndpoint() is derived from the DSN unless
 * overridden, and is empty without a DSN.
 */
#include "platform/linux/telemetry_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>

#include "telemetry/reporting_dsn.h"

namespace tovalo {

// GoogleTest finds PrintTo by argument-dependent lookup in namespace tovalo, so a failed EXPECT_EQ
// prints the fields. The override is optional, hence value_or.
void PrintTo(const TelemetryConfig& config, std::ostream* out) {
    *out << "{dsn=" << config.errorReportingDsn << ", token=" << config.analyticsToken
         << ", server=" << config.analyticsServerUrl
         << ", endpoint=" << config.errorReportingEndpointOverride.value_or("(none)") << "}";
}

namespace {

using Environment = std::map<std::string, std::string>;

// A DSN holds a 32-hex-digit key before @, a host and a project number at the end. kEnvDsn's host,
// port and project 22 give the endpoint checked in
// EndpointOverrideReplacesTheOneDerivedFromTheDsn.
constexpr const char* kFileDsn = "https://00000000000000000000000000000001@file.tovalo.app/11";
constexpr const char* kEnvDsn = "http://00000000000000000000000000000002@127.0.0.1:9000/22";
constexpr const char* kFileToken = "11111111111111111111111111111111";
// In the invalid-file case, the same token ending in uppercase A is rejected.
constexpr const char* kEnvToken = "2222222222222222222222222222222a";

// The map is moved into the lambda, so the callback stays valid after the caller's temporary map
// is gone.
TelemetryConfig::EnvironmentLookup lookupIn(Environment environment) {
    return [environment = std::move(environment)](const char* name) {
        auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

class TelemetryConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "telemetry_config_XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer. A failed
        // ASSERT here stops the test before dir_ is used.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void writeFile(const std::string& text) {
        // Binary mode writes the garbage case's NUL and 0xff bytes unchanged.
        std::ofstream(dir_ / std::string(TelemetryConfig::kFileName), std::ios::binary) << text;
    }

    std::filesystem::path dir_;
};

// Nothing is sent anywhere unless a deployment names where to: a build without telemetry
// settings has no endpoint, no token and no server.
TEST_F(TelemetryConfigTest, TheDefaultBuildNamesNoEndpoint) {
#ifdef TOVALO_DEFAULT_TELEMETRY_BUILD
    // Only builds defining TOVALO_DEFAULT_TELEMETRY_BUILD have built-in values equal to a
    // default-constructed config. Other builds skip this test.
    EXPECT_EQ(TelemetryConfig::builtIn(), TelemetryConfig{});
    const TelemetryConfig unconfigured = TelemetryConfig::load(dir_.string(), lookupIn({}));
    EXPECT_EQ(unconfigured, TelemetryConfig{});
    EXPECT_EQ(unconfigured.errorReportingEndpoint(), "");
#else
    GTEST_SKIP() << "this build names telemetry endpoints";
#endif
}

TEST_F(TelemetryConfigTest, LayersFileThenEnvironmentOverTheBuiltInValues) {
    const TelemetryConfig builtIn = TelemetryConfig::builtIn();
    struct Case {
        const char* name;
        std::optional<std::string> file;
        Environment environment;
        std::function<void(TelemetryConfig&)> expectedChanges;
    };
    const Case cases[] = {
        {"nothing configured", std::nullopt, {}, [](TelemetryConfig&) {}},
        {"file sets every value",
         std::string(R"({"errorReportingDsn": ")") + kFileDsn + R"(",
            "errorReportingEndpoint": "http://127.0.0.1:8080/api/11/envelope/",
            "analyticsToken": ")" +
             kFileToken + R"(",
            "analyticsServerUrl": "https://stats.example.test/"})",
         {},
         [](TelemetryConfig& c) {
             c.errorReportingDsn = kFileDsn;
             c.errorReportingEndpointOverride = "http://127.0.0.1:8080/api/11/envelope/";
             c.analyticsToken = kFileToken;
             // The trailing slash of the file's server URL is dropped.
             c.analyticsServerUrl = "https://stats.example.test";
         }},
        {"environment wins over the file",
         std::string(R"({"errorReportingDsn": ")") + kFileDsn + R"(", "analyticsToken": ")" +
             kFileToken + R"("})",
         {{"TOVALO_ERROR_REPORTING_DSN", kEnvDsn},
          {"TOVALO_ERROR_REPORTING_ENDPOINT", "https://relay.example.test/in"},
          {"TOVALO_ANALYTICS_TOKEN", kEnvToken},
          {"TOVALO_ANALYTICS_SERVER_URL", "http://127.0.0.1:9001"}},
         [](TelemetryConfig& c) {
             c.errorReportingDsn = kEnvDsn;
             c.errorReportingEndpointOverride = "https://relay.example.test/in";
             c.analyticsToken = kEnvToken;
             // Every environment value replaces the file's, including the endpoint the file never
             // set.
             c.analyticsServerUrl = "http://127.0.0.1:9001";
         }},
        {"invalid file values keep the built-in ones; unknown keys and other types are ignored",
         R"({"errorReportingDsn": "https://short@host/1",
            "errorReportingEndpoint": "ftp://files.example.test/",
            "analyticsToken": "2222222222222222222222222222222A",
            "analyticsServerUrl": 42,
            "unknown": "https://x.example.test"})",
         {},
         [](TelemetryConfig&) {}},
        {"invalid environment values keep the file's",
         std::string(R"({"errorReportingDsn": ")") + kFileDsn + R"(", "analyticsToken": ")" +
             kFileToken + R"(", "analyticsServerUrl": "https://stats.example.test"})",
         {{"TOVALO_ERROR_REPORTING_DSN", "not a dsn"},
          {"TOVALO_ERROR_REPORTING_ENDPOINT", "https://"},
          {"TOVALO_ANALYTICS_TOKEN", "2222"},
          {"TOVALO_ANALYTICS_SERVER_URL", "stats.example.test"}},
         [](TelemetryConfig& c) {
             c.errorReportingDsn = kFileDsn;
             c.analyticsToken = kFileToken;
             c.analyticsServerUrl = "https://stats.example.test";
         }},
        {"surrounding white space is trimmed",
         std::nullopt,
         {{"TOVALO_ANALYTICS_TOKEN", std::string(" ") + kEnvToken + "\n"}},
         [](TelemetryConfig& c) { c.analyticsToken = kEnvToken; }},
        {"corrupt file is ignored, the environment still applies",
         std::string(R"({"analyticsToken": ")") + kFileToken + R"(",)",
         {{"TOVALO_ANALYTICS_TOKEN", kEnvToken}},
         [](TelemetryConfig& c) { c.analyticsToken = kEnvToken; }},
        {"file that is not an object is ignored",
         std::string("[\"") + kFileToken + "\"]",
         {},
         [](TelemetryConfig&) {}},
        {"binary garbage is ignored", std::string("\xff\xfe\0{", 4), {}, [](TelemetryConfig&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so the previous case's file must go. Otherwise rows
        // without a file would read it.
        std::filesystem::remove(dir_ / std::string(TelemetryConfig::kFileName));
        if (c.file) {
            writeFile(*c.file);
        }
        TelemetryConfig expected = builtIn;
        c.expectedChanges(expected);
        EXPECT_EQ(TelemetryConfig::load(dir_.string(), lookupIn(c.environment)), expected);
    }
}

TEST_F(TelemetryConfigTest, UnreadableOrMissingFileLeavesTheBuiltInValues) {
    // A folder where the file should be cannot be read as one.
    std::filesystem::create_directory(dir_ / std::string(TelemetryConfig::kFileName));
    EXPECT_EQ(TelemetryConfig::load(dir_.string(), lookupIn({})), TelemetryConfig::builtIn());
    EXPECT_EQ(TelemetryConfig::load((dir_ / "missing").string(), lookupIn({})),
              TelemetryConfig::builtIn());
    // An empty directory and a null lookup are both accepted and leave the built-in values.
    EXPECT_EQ(TelemetryConfig::load("", nullptr), TelemetryConfig::builtIn());
}

TEST_F(TelemetryConfigTest, EndpointOverrideReplacesTheOneDerivedFromTheDsn) {
    const TelemetryConfig derived =
        TelemetryConfig::load("", lookupIn({{"TOVALO_ERROR_REPORTING_DSN", kEnvDsn}}));
    // The derived endpoint keeps the DSN's scheme, host and port and adds
    // /api/<project>/envelope/, with 22 as the project here.
    EXPECT_EQ(derived.errorReportingEndpoint(), "http://127.0.0.1:9000/api/22/envelope/");

    const TelemetryConfig overridden = TelemetryConfig::load(
        "", lookupIn({{"TOVALO_ERROR_REPORTING_DSN", kEnvDsn},
                      {"TOVALO_ERROR_REPORTING_ENDPOINT", "http://127.0.0.1:1/x"}}));
    EXPECT_EQ(overridden.errorReportingEndpoint(), "http://127.0.0.1:1/x");

    // An endpoint alone names no reporting project: nothing is sent.
    const TelemetryConfig endpointOnly = TelemetryConfig::load(
        "", lookupIn({{"TOVALO_ERROR_REPORTING_ENDPOINT", "http://127.0.0.1:1/x"}}));
    // Without a DSN the override is not used, and the endpoint is empty.
    EXPECT_EQ(endpointOnly.errorReportingEndpoint(), "");
}

}  // namespace
}  // namespace tovalo
