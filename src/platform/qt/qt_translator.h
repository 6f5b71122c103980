#pragma once

// The interface texts through Qt's translation system: for Chinese the program's built-in
// translation (:/i18n/tovalo_zh_CN.qm) is installed on the application, for English none, so
// widgets that use Qt's own lookup follow the same choice.

#include <memory>

#include "platform/translator.h"

class QTranslator;

namespace tovalo::qt {

class QtTranslator final : public Translator {
  public:
    QtTranslator();
    ~QtTranslator() override;

    std::string translate(const char* context, const char* english) const override;
    void setLanguage(std::string_view localeIdentifier) override;

  private:
    std::unique_ptr<QTranslator> chinese_;
    bool installed_ = false;
};

}  // namespace tovalo::qt
