/*
 * Splits a translated label format at its first "%1" into the text before the field and the text
 * after it, each trimmed of spaces.
 */
#include "screens/label_around_field.h"

namespace tovalo {
namespace {

// Trims plain spaces only, not tabs; an empty or all-space text gives empty, so " %1 min" yields
// leading "" and trailing "min".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

LabelAroundField LabelAroundField::split(std::string_view format) {
    constexpr std::string_view kPlaceholder = "%1";
    const auto at = format.find(kPlaceholder);
    if (at == std::string_view::npos) {
        return LabelAroundField{{}, std::string(trimmed(format))};
    }
    // A second "%1" stays inside the trailing text.
    return LabelAroundField{std::string(trimmed(format.substr(0, at))),
                            std::string(trimmed(format.substr(at + kPlaceholder.size())))};
}

}  // namespace tovalo
