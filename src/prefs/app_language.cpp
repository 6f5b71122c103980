/*
 * Maps AppLanguage cases to and from their stored strings and chooses the interface locale. Every
 * string form comes from rawValue, so parsing accepts exactly the three strings rawValue returns.
 */
#include "prefs/app_language.h"

#include <algorithm>
#include <cctype>

namespace tovalo {

std::string_view rawValue(AppLanguage language) {
    switch (language) {
        case AppLanguage::system:
            return "system";
        case AppLanguage::english:
            return "en";
        case AppLanguage::chinese:
            return "zh-Hans";
    }
    // Reached only for a value outside the enum's cases.
    return "system";
}

std::optional<AppLanguage> parseAppLanguage(std::string_view raw) {
    // Exact, case-sensitive match: "EN" or "zh_Hans" parse as nullopt.
    for (const auto language : kAllAppLanguages) {
        if (rawValue(language) == raw) {
            return language;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> localeIdentifier(AppLanguage language) {
    if (language == AppLanguage::system) {
        return std::nullopt;
    }
    return rawValue(language);
}

std::optional<std::vector<std::string>> languageOverride(AppLanguage language) {
    if (language == AppLanguage::system) {
        return std::nullopt;
    }
    return std::vector<std::string>{std::string(rawValue(language))};
}

namespace {

// "zh-Hans-CN" → "zh_hans_cn": one spelling for both separators and any case.
std::string normalizedTag(std::string_view tag) {
    std::string out(tag);
    for (auto& c : out) {
        c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::optional<AppLanguage> supportedLanguage(std::string_view tag) {
    const std::string t = normalizedTag(tag);
    // The language subtag is the text before the first underscore: "zh_hant_tw" gives "zh".
    const auto language = t.substr(0, t.find('_'));
    if (language == "en")
        return AppLanguage::english;
    if (language != "zh")
        return std::nullopt;
    // Traditional-script tags such as "zh_tw" or "zh_hant" give nullopt, so the caller moves on to
    // the next tag.
    if (t == "zh" || t.starts_with("zh_cn") || t.starts_with("zh_sg") || t.starts_with("zh_hans")) {
        return AppLanguage::chinese;
    }
    return std::nullopt;
}

}  // namespace

std::string_view interfaceLocale(AppLanguage language,
                                 const std::vector<std::string>& preferredLanguages) {
    if (language == AppLanguage::system) {
        // English is the answer when no tag is supported, including for an empty list.
        language = AppLanguage::english;
        for (const auto& tag : preferredLanguages) {
            // The first supported tag wins: ["de", "zh_TW", "en-GB"] skips "de" and "zh_TW" and
            // gives "en".
            if (auto supported = supportedLanguage(tag)) {
                language = *supported;
                break;
            }
        }
    }
    return rawValue(language);
}

}  // namespace tovalo
