/*
 * Wires AnalyticsPipeline to Linux storage and forwards each client call to it unchanged.
 * linuxPorts supplies the JSON codec and factories that make a FileJournal or FileDocument named
 * after the pipeline's request inside the state directory. With an empty directory, both factories
 * return nullptr.
 */
#include "platform/linux/linux_analytics_client.h"

#include <utility>

#include "platform/linux/analytics_json.h"
#include "platform/linux/file_document.h"
#include "platform/linux/file_journal.h"

namespace tovalo {

namespace {

AnalyticsPipeline::Ports linuxPorts(const std::string& stateDirectory) {
    AnalyticsPipeline::Ports ports;
    ports.codec = std::make_shared<AnalyticsJsonCodec>();
    // The directory is captured by value, so the factories stay valid after the settings object is
    // gone. The name is appended as given, with only a slash between.
    ports.openJournal = [stateDirectory](const std::string& name) -> std::unique_ptr<JournalFile> {
        if (stateDirectory.empty()) {
            return nullptr;
        }
        return std::make_unique<FileJournal>(stateDirectory + "/" + name);
    };
    ports.openDocument =
        [stateDirectory](const std::string& name) -> std::unique_ptr<DocumentFile> {
        if (stateDirectory.empty()) {
            return nullptr;
        }
        return std::make_unique<FileDocument>(stateDirectory + "/" + name);
    };
    return ports;
}

}  // namespace

LinuxAnalyticsClient::LinuxAnalyticsClient(std::shared_ptr<DispatchRuntime> runtime,
                                           HttpClient& http, const Settings& settings)
    : pipeline_(std::move(runtime), http, linuxPorts(settings.stateDirectory), settings) {}

void LinuxAnalyticsClient::initialize(const AnalyticsClientOptions& options) {
    pipeline_.initialize(options);
}

void LinuxAnalyticsClient::setLoggingEnabled(bool enabled) {
    pipeline_.setLoggingEnabled(enabled);
}

void LinuxAnalyticsClient::track(const std::string& event, const ValueMap& properties) {
    pipeline_.track(event, properties);
}

void LinuxAnalyticsClient::time(const std::string& event) {
    pipeline_.time(event);
}

std::string LinuxAnalyticsClient::distinctId() const {
    return pipeline_.distinctId();
}

void LinuxAnalyticsClient::createAlias(const std::string& alias, const std::string& distinctId) {
    pipeline_.createAlias(alias, distinctId);
}

void LinuxAnalyticsClient::identify(const std::string& distinctId) {
    pipeline_.identify(distinctId);
}

void LinuxAnalyticsClient::registerSuperProperties(const ValueMap& properties) {
    pipeline_.registerSuperProperties(properties);
}

void LinuxAnalyticsClient::setPeopleProperties(const ValueMap& properties) {
    pipeline_.setPeopleProperties(properties);
}

}  // namespace tovalo
