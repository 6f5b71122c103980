/*
 * Cleans an analytics property map while charging an approximate JSON size for everything it keeps
 * to a Budget. sanitizeProperties opens a budget of maxMapBytes and calls sanitizeMap, which
 * checks each entry against its own copy of the budget and keeps the entry only if it fits.
 * sanitizeValue handles scalars, strings and lists itself, and hands nested maps back to
 * sanitizeMap one level deeper. The exhausted flag records that a charge failed for lack of room,
 * which lets a list tell an unsendable element from a full budget.
 */
#include "telemetry/analytics_property_sanitizer.h"

#include <cmath>
#include <variant>

#include "base/utf8.h"

namespace tovalo {

namespace {

// What a string costs in JSON: quotes plus escapes (control characters take six bytes).
std::size_t quotedSize(std::string_view text) {
    // Starts at two for the quotes; for example a"b costs 2 + 1 + 2 + 1 = 6 bytes.
    std::size_t size = 2;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        size += u < 0x20 ? 6 : (c == '"' || c == '\\') ? 2 : 1;
    }
    return size;
}

// Room for any 64-bit integer or shortest round-trip double.
constexpr std::size_t kNumberSize = 24;

}  // namespace

// Bytes still allowed, plus a latch that stays set once any take has failed.
struct AnalyticsPropertySanitizer::Budget {
    std::size_t remaining;
    bool exhausted = false;

    // A failed take deducts nothing, so remaining is unchanged after a refusal.
    bool take(std::size_t bytes) {
        if (bytes > remaining) {
            exhausted = true;
            return false;
        }
        remaining -= bytes;
        return true;
    }
};

std::string AnalyticsPropertySanitizer::sanitizeName(std::string_view name) const {
    return sanitizeUtf8(name, limits_.maxNameBytes);
}

ValueMap AnalyticsPropertySanitizer::sanitizeProperties(const ValueMap& properties) const {
    Budget budget{limits_.maxMapBytes};
    ValueMap out;
    sanitizeMap(properties, 0, budget, out);
    return out;
}

bool AnalyticsPropertySanitizer::sanitizeMap(const ValueMap& map, int nesting, Budget& budget,
                                             ValueMap& out) const {
    // Two bytes for the braces; without them the map is empty and the budget is marked exhausted.
    if (!budget.take(2)) {
        return false;
    }
    for (const auto& [rawKey, rawValue] : map) {
        // Counts kept entries, so dropped or duplicate keys do not use up the limit.
        if (out.size() >= limits_.maxCollectionSize) {
            break;
        }
        std::string key = sanitizeName(rawKey);
        // A duplicate is detected against keys already kept, so the first key in iteration order
        // wins.
        if (key.empty() || out.contains(key)) {
            continue;
        }
        // Each entry is all or nothing: one that does not fit is left out, the next may fit.
        Budget entry{budget.remaining};
        Value value;
        // The key's quoted size plus two bytes, for the colon and a separator.
        if (!entry.take(quotedSize(key) + 2) || !sanitizeValue(rawValue, nesting, entry, value)) {
            continue;
        }
        // Only a kept entry's charges reach the outer budget, and the copy's exhausted flag is not
        // carried over, so later and smaller entries can still be tried.
        budget.remaining = entry.remaining;
        out.emplace(std::move(key), std::move(value));
    }
    return true;
}

bool AnalyticsPropertySanitizer::sanitizeValue(const Value& value, int nesting, Budget& budget,
                                               Value& out) const {
    const Value::Storage& storage = value.storage();
    if (std::holds_alternative<Value::Null>(storage)) {
        out = Value();
        // The literal null is four bytes, and false (five) is the longer Boolean literal.
        return budget.take(4);
    }
    if (const bool* b = std::get_if<bool>(&storage)) {
        out = Value(*b);
        return budget.take(5);
    }
    if (const std::int64_t* i = std::get_if<std::int64_t>(&storage)) {
        out = Value(*i);
        return budget.take(kNumberSize);
    }
    if (const double* d = std::get_if<double>(&storage)) {
        out = Value(*d);
        // A non-finite double fails without being charged; the budget stays unexhausted, so a list
        // turns it into null.
        return std::isfinite(*d) && budget.take(kNumberSize);
    }
    if (const std::string* text = std::get_if<std::string>(&storage)) {
        // The string is cut before its cost is worked out, so the charge includes its escapes.
        std::string clean = sanitizeUtf8(*text, limits_.maxStringBytes);
        if (!budget.take(quotedSize(clean))) {
            return false;
        }
        out = Value(std::move(clean));
        return true;
    }
    // Only lists and maps are bounded by depth. With maxNesting 3, containers at nesting 0, 1 and
    // 2 are kept and a fourth level inside them fails.
    if (nesting >= limits_.maxNesting) {
        return false;
    }
    if (const ValueList* list = std::get_if<ValueList>(&storage)) {
        if (!budget.take(2)) {
            return false;
        }
        ValueList elements;
        for (const Value& element : *list) {
            if (elements.size() >= limits_.maxCollectionSize) {
                break;
            }
            Value clean;
            if (!sanitizeValue(element, nesting + 1, budget, clean)) {
                // A full budget gives up the whole list, so the entry that holds it is dropped.
                if (budget.exhausted) {
                    return false;
                }
                // Positions matter in a list: what cannot be sent becomes null.
                clean = Value();
                if (!budget.take(4)) {
                    return false;
                }
            }
            elements.push_back(std::move(clean));
            // One byte per element for its separator.
            if (!budget.take(1)) {
                return false;
            }
        }
        out = Value(std::move(elements));
        return true;
    }
    ValueMap entries;
    // Recurses one level deeper on the same budget and fails only when the braces could not be
    // paid for.
    if (!sanitizeMap(*std::get_if<ValueMap>(&storage), nesting + 1, budget, entries) ||
        budget.exhausted) {
        return false;
    }
    out = Value(std::move(entries));
    return true;
}

}  // namespace tovalo
