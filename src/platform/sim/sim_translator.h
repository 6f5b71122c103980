#pragma once

// A translator for tests: remembers the language it was set to (English at first) and answers
// with the texts a test gave for that language, the English key otherwise.

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/translator.h"

namespace tovalo::sim {

class SimTranslator final : public Translator {
  public:
    std::string translate(const char* context, const char* english) const override;
    void setLanguage(std::string_view localeIdentifier) override;

    std::string language() const;
    void addTranslation(std::string localeIdentifier, std::string context, std::string english,
                        std::string text);

  private:
    mutable std::mutex mutex_;
    std::string language_ = "en";
    std::map<std::tuple<std::string, std::string, std::string>, std::string> texts_;
};

}  // namespace tovalo::sim
