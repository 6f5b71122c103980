/*
 * Reads and formats Value's variant storage. The as* readers use get_if, so each returns nullopt
 * or nullptr when another alternative is held. asInt and asDouble convert between the two numeric
 * alternatives, while asStringList and find build on asList and asMap. debugDescription recurses
 * through lists and maps via appendDescription, quoting every string and key through
 * quotedTerminalSafeText so the result stays on one line.
 */
#include "base/value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/terminal_text.h"

namespace tovalo {

Value Value::stringList(const std::vector<std::string>& strings) {
    ValueList list;
    list.reserve(strings.size());
    for (const auto& s : strings) {
        list.emplace_back(s);
    }
    return Value(std::move(list));
}

std::optional<bool> Value::asBool() const {
    if (auto b = std::get_if<bool>(&storage_)) {
        return *b;
    }
    return std::nullopt;
}

std::optional<std::string> Value::asString() const {
    if (auto s = std::get_if<std::string>(&storage_)) {
        return *s;
    }
    return std::nullopt;
}

const ValueList* Value::asList() const {
    return std::get_if<ValueList>(&storage_);
}

const ValueMap* Value::asMap() const {
    return std::get_if<ValueMap>(&storage_);
}

std::optional<std::int64_t> Value::asInt() const {
    if (auto i = std::get_if<std::int64_t>(&storage_)) {
        return *i;
    }
    if (auto d = std::get_if<double>(&storage_)) {
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double kLimit = 9223372036854775808.0;
        // Accepts a double only when it is finite, has no fractional part and lies in [-2^63,
        // 2^63). For example, 3.0 gives 3, while 3.5 and 1e19 give nullopt. The test comes before
        // the cast because casting an out-of-range double is undefined behaviour.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -kLimit && *d < kLimit) {
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

std::optional<double> Value::asDouble() const {
    if (auto d = std::get_if<double>(&storage_)) {
        return *d;
    }
    if (auto i = std::get_if<std::int64_t>(&storage_)) {
        // Integers beyond 2^53 in magnitude round to the nearest representable double.
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> Value::asStringList() const {
    const auto* list = asList();
    if (!list) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(list->size());
    for (const auto& item : *list) {
        auto s = item.asString();
        // One non-string element makes the whole read nullopt. An empty list gives an empty
        // vector.
        if (!s) {
            return std::nullopt;
        }
        out.push_back(std::move(*s));
    }
    return out;
}

const Value* Value::find(std::string_view key) const {
    const auto* map = asMap();
    if (!map) {
        return nullptr;
    }
    // The std::less<> comparator lets the lookup take the string_view directly, without building a
    // std::string.
    auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

namespace {

// Strings as the user can read them back, never as bytes that act on a terminal or a log.
void appendQuoted(std::string& out, const std::string& s) {
    out += quotedTerminalSafeText(s);
}

void appendDescription(std::string& out, const Value& value) {
    const auto& storage = value.storage();
    if (std::holds_alternative<Value::Null>(storage)) {
        out += "null";
    } else if (auto b = std::get_if<bool>(&storage)) {
        out += *b ? "true" : "false";
    } else if (auto i = std::get_if<std::int64_t>(&storage)) {
        out += std::to_string(*i);
    } else if (auto d = std::get_if<double>(&storage)) {
        char buffer[64];
        // to_chars without a format writes the shortest text that reads back to the same double,
        // for example 0.1 as "0.1". 64 bytes holds any such form.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, *d);
        out.append(buffer, result.ptr);
    } else if (auto s = std::get_if<std::string>(&storage)) {
        appendQuoted(out, *s);
    } else if (auto list = std::get_if<ValueList>(&storage)) {
        out += '[';
        for (std::size_t n = 0; n < list->size(); ++n) {
            // A separator goes before every element except the first.
            out += n ? ", " : "";
            appendDescription(out, (*list)[n]);
        }
        out += ']';
    } else if (auto map = std::get_if<ValueMap>(&storage)) {
        out += '{';
        bool first = true;
        // ValueMap is a std::map, so keys come out in sorted order, which keeps the text
        // deterministic whatever the insertion order.
        for (const auto& [key, item] : *map) {
            out += first ? "" : ", ";
            first = false;
            appendQuoted(out, key);
            out += ": ";
            appendDescription(out, item);
        }
        out += '}';
    }
}

}  // namespace

std::string Value::debugDescription() const {
    std::string out;
    appendDescription(out, *this);
    return out;
}

}  // namespace tovalo
