// Where telemetry goes, from the configuration file, the environment and reporting DSNs: any
// file text and any variables give a well-formed configuration (every value empty or valid),
// and a DSN that parses is rebuilt from its parts exactly.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "platform/linux/telemetry_config.h"
#include "telemetry/reporting_dsn.h"

namespace {

using tovalo::ReportingDsn;
using tovalo::TelemetryConfig;

void checkDsn(std::string_view text) {
    const auto dsn = ReportingDsn::parse(text);
    if (!dsn) {
        return;
    }
    const std::string rebuilt =
        dsn->scheme + "://" + dsn->publicKey + "@" + dsn->host + "/" + dsn->projectId;
    tovalo::fuzz::check(rebuilt == text, "a DSN is its parts");
    // The rebuilt text must parse to an equal DSN. Its envelope endpoint must also pass the
    // web-address test the configuration applies.
    tovalo::fuzz::check(ReportingDsn::parse(rebuilt) == dsn, "parse(format(dsn)) == dsn");
    const std::string endpoint = dsn->envelopeEndpoint();
    tovalo::fuzz::check(TelemetryConfig::isWebUrl(endpoint), "the endpoint is a web address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovalo::fuzz::FuzzInput input(data, size);
    // Four variables, then the file.
    std::optional<std::string> variables[4];
    for (auto& variable : variables) {
        const std::string_view value = input.field();
        // An empty field leaves the variable unset. Otherwise the field's first byte is dropped,
        // so "x" sets an empty string and "xabc" sets "abc".
        if (!value.empty()) {
            variable = std::string(value.substr(1));  // a leading byte: set even when empty
        }
    }
    const std::string_view fileText = input.remainder();
    // Stands in for the environment. It maps the four names to the fields in this order and gives
    // nullopt for every other name.
    const auto env = [&](const char* name) -> std::optional<std::string> {
        const std::string_view wanted = name;
        if (wanted == "TOVALO_ERROR_REPORTING_DSN") {
            return variables[0];
        }
        if (wanted == "TOVALO_ERROR_REPORTING_ENDPOINT") {
            return variables[1];
        }
        if (wanted == "TOVALO_ANALYTICS_TOKEN") {
            return variables[2];
        }
        if (wanted == "TOVALO_ANALYTICS_SERVER_URL") {
            return variables[3];
        }
        return std::nullopt;
    };

    // The rest of the input is the file text. Whatever it and the variables hold, each value of
    // the result must be empty or pass its own validator.
    const TelemetryConfig config = TelemetryConfig::fromFileText(std::string(fileText), env);
    tovalo::fuzz::check(config.errorReportingDsn.empty() ||
                            ReportingDsn::parse(config.errorReportingDsn).has_value(),
                        "the DSN is empty or valid");
    tovalo::fuzz::check(
        config.analyticsToken.empty() || TelemetryConfig::isAnalyticsToken(config.analyticsToken),
        "the token is empty or valid");
    tovalo::fuzz::check(config.analyticsServerUrl.empty() ||
                            (TelemetryConfig::isWebUrl(config.analyticsServerUrl) &&
                             !config.analyticsServerUrl.ends_with('/')),
                        "the server is empty or a web address without a trailing slash");
    tovalo::fuzz::check(!config.errorReportingEndpointOverride ||
                            TelemetryConfig::isWebUrl(*config.errorReportingEndpointOverride),
                        "the endpoint override is a web address");
    // The endpoint is derived from the DSN, so it must be present exactly when a DSN is, whatever
    // the override says.
    const std::string endpoint = config.errorReportingEndpoint();
    tovalo::fuzz::check(endpoint.empty() == config.errorReportingDsn.empty(),
                        "an endpoint exactly when there is a DSN");

    // Each set variable and the whole file text also go straight to checkDsn, so DSN parsing is
    // exercised even on text the configuration refuses.
    for (const auto& variable : variables) {
        if (variable) {
            checkDsn(*variable);
        }
    }
    checkDsn(fileText);
    return 0;
}
