#pragma once

// The minutes typed into the auto-unpin field: a decimal integer (an optional "+" or "-", then
// digits only) of at least 1 and small enough that its seconds fit in a signed 64-bit count.
// Anything else is no entry, and the field's Confirm stays disabled.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovalo {

std::optional<std::int64_t> parseAutoUnpinMinutes(std::string_view text);

}  // namespace tovalo
