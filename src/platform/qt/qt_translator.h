#pragma once

// The interface texts through Qt's translation system: the translation files the Qt front
// installs decide the language.

#include "platform/translator.h"

namespace tovalo::qt {

class QtTranslator final : public Translator {
  public:
    std::string translate(const char* context, const char* english) const override;
};

}  // namespace tovalo::qt
