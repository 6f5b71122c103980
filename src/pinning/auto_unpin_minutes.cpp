/*
 * Validates the auto-unpin entry by hand before converting it. The sign is stripped first and only
 * remembered, so std::from_chars sees nothing but digits, and any negative entry is rejected after
 * parsing.
 */
#include "pinning/auto_unpin_minutes.h"

#include <charconv>
#include <system_error>

#include "pinning/auto_unpin_countdown.h"

namespace tovalo {

std::optional<std::int64_t> parseAutoUnpinMinutes(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::int64_t minutes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    // Out of range means far beyond any count of seconds that fits.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Example: "+15" gives 15, while "0", "-3" and "" give nothing.
    if (negative || minutes < 1 || minutes > AutoUnpinCountdown::kMaxMinutes) {
        return std::nullopt;
    }
    return minutes;
}

}  // namespace tovalo
