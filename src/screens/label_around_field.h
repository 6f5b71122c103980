#pragma once

// A label that sits around an input field, from one translated text with "%1" where the field
// goes, so each language decides whether the field comes first, last or in the middle
// ("%1 min to unpin", "在 %1 分钟后…"). The spaces next to the field are left to the layout.

#include <string>
#include <string_view>

namespace tovalo {

struct LabelAroundField {
    // Before and after the field; either may be empty.
    std::string leading;
    std::string trailing;

    // A text without "%1" puts the field first and all of the text after it.
    static LabelAroundField split(std::string_view format);

    friend bool operator==(const LabelAroundField&, const LabelAroundField&) = default;
};

}  // namespace tovalo
