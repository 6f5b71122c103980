#pragma once

// Orders release versions: dotted numbers ("1.10" after "1.9", "1.2" equal to "1.2.0"), an
// optional leading "v", an optional pre-release after "-" that comes before the release itself
// ("1.2.0-beta.2" < "1.2.0-rc.1" < "1.2.0"; numeric identifiers by value, numeric before text,
// a shorter list first) and build metadata after "+", which is ignored.

#include <compare>
#include <string_view>

namespace tovalo {

std::strong_ordering compareVersions(std::string_view left, std::string_view right);

}  // namespace tovalo
