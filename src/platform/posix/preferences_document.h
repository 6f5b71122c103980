#pragma once

// The text of the preferences file read into values, within bounds. The file normally holds a
// few kilobytes; the bounds leave room for far more than real use (ten thousand excluded
// applications fit) and keep a runaway or hostile file from costing seconds and gigabytes at
// start-up. The reader follows the text as a stream of events, never recursing and never
// building what lies beyond a bound, so no nesting depth can exhaust the stack and no entry
// costs more memory than its bounds allow. Plain functions; nothing here throws but
// std::bad_alloc.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace tovalo {

struct PreferencesBounds {
    std::size_t maxFileBytes = std::size_t{1} << 20;
    // Entries of one list or map; the document's own entries count too.
    std::size_t maxEntries = 10'000;
    // Bytes of one string or key.
    std::size_t maxStringBytes = std::size_t{64} << 10;
    // Lists and maps inside each other; the document itself is the first level.
    int maxNesting = 64;
};

inline constexpr PreferencesBounds kPreferencesBounds{};

// Something in the document that the values do not hold as written.
struct PreferencesIssue {
    std::string key;  // the document entry it concerns, shortened when very long
    std::string reason;

    friend bool operator==(const PreferencesIssue&, const PreferencesIssue&) = default;
};

struct PreferencesDocument {
    // The entries that fit the bounds, each whole. Null entries mean "absent" and are left out.
    ValueMap values;
    // Why the document does not load as it is, in the order met; empty when it does. The
    // first few are kept; `unlistedIssues` counts the rest.
    std::vector<PreferencesIssue> issues;
    std::size_t unlistedIssues = 0;

    bool loadedAsWritten() const { return issues.empty(); }
};

// nullopt when `text` is not one JSON object: not JSON, invalid UTF-8, another type, or more
// text after it. An entry that breaks a bound or holds what a value cannot (an integer beyond
// the signed 64-bit range) is left out whole; of a key given twice the last value is kept.
// Each of these is an issue. The file-size bound is the caller's to apply before reading.
std::optional<PreferencesDocument> readPreferencesDocument(
    std::string_view text, const PreferencesBounds& bounds = kPreferencesBounds);

}  // namespace tovalo
