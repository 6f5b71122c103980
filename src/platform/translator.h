#pragma once

// Port to the interface language's texts. Every text a user sees is looked up here with its
// English wording as the key and a context naming the place it appears (the class that shows it),
// so the translation files can tell equal words in different places apart. Call it as
// `translator.translate("Context", "English text")` with string literals: the build collects the
// keys from exactly that form (a `//:` comment just before it reaches the translators). Texts
// with values carry `%1`, `%2` ... markers, filled by `fillPlaceholders`. Built by the
// composition root; safe to call from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tovalo {

class Translator {
  public:
    virtual ~Translator() = default;

    // The text for `english` in the current interface language; `english` itself when there is
    // no translation.
    virtual std::string translate(const char* context, const char* english) const = 0;

    // Later lookups answer in `localeIdentifier` ("en" or "zh-Hans"). Main thread.
    virtual void setLanguage(std::string_view localeIdentifier) = 0;
};

// English only: every key is its own text. Tests and tools that show no interface use it.
class EnglishTranslator final : public Translator {
  public:
    std::string translate(const char*, const char* english) const override { return english; }
    void setLanguage(std::string_view) override {}
};

// Replaces %1 ... %9 in `text` by the matching entry of `values` (%1 is values[0]); markers
// without a value stay as they are, and values are inserted verbatim (a value holding "%2" is
// not expanded again).
std::string fillPlaceholders(std::string_view text, const std::vector<std::string>& values);

}  // namespace tovalo
