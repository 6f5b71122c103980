/*
 * Expands numbered markers in one pass over the text.
 */
#include "platform/translator.h"

namespace tovalo {

std::string fillPlaceholders(std::string_view text, const std::vector<std::string>& values) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only one digit is read after %, so %10 is %1 followed by "0"; with values {"a"}, "%1 of
        // %2" becomes "a of %2".
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < values.size()) {
                out += values[index];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace tovalo
