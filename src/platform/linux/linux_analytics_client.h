#pragma once

// The product-analytics client of the Linux build: the AnalyticsPipeline with its journals and
// identity document as files in a state directory, records as JSON. See
// telemetry/analytics_pipeline.h for how records travel and what survives the process's end.
//
// The composition root owns the one instance and keeps the HTTP client alive longer. Every
// member is safe to call from any thread.

#include <memory>
#include <string>

#include "telemetry/analytics_pipeline.h"

namespace tovalo {

class LinuxAnalyticsClient final : public AnalyticsClient {
  public:
    struct Settings : AnalyticsPipeline::Settings {
        // Journals and identity live here, e.g. $XDG_STATE_HOME/tovalo/analytics; empty keeps
        // them in memory only.
        std::string stateDirectory;
    };

    LinuxAnalyticsClient(std::shared_ptr<DispatchRuntime> runtime, HttpClient& http,
                         const Settings& settings);

    void initialize(const AnalyticsClientOptions& options) override;
    void setLoggingEnabled(bool enabled) override;
    void track(const std::string& event, const ValueMap& properties) override;
    void time(const std::string& event) override;
    std::string distinctId() const override;
    void createAlias(const std::string& alias, const std::string& distinctId) override;
    void identify(const std::string& distinctId) override;
    void registerSuperProperties(const ValueMap& properties) override;
    void setPeopleProperties(const ValueMap& properties) override;
    void flush() { pipeline_.flush(); }
    bool shutdown(Duration timeout) { return pipeline_.shutdown(timeout); }

  private:
    AnalyticsPipeline pipeline_;
};

}  // namespace tovalo
