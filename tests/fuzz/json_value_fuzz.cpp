// JSON text as values (the preferences file, analytics records and error reports use these
// conversions): anything parses or is refused, nesting stays within the limit asked for, and a
// parsed value written out parses back to the same value, for both the general conversion and
// the analytics records' deterministic form.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "base/utf8.h"
#include "base/value.h"
#include "fuzz_check.h"
#include "platform/linux/analytics_json.h"
#include "platform/posix/value_json.h"

namespace {

using tovalo::Value;

// Nesting depth counted in containers: a scalar is 0 and a list or map is one more than its
// deepest item, so [] gives 1 and [[1]] gives 2. On the way down it also aborts at the first key
// or string that is not UTF-8 and at the first non-finite double.
int depthOf(const Value& value) {
    int deepest = 0;
    if (const auto* list = value.asList()) {
        for (const auto& item : *list) {
            deepest = std::max(deepest, depthOf(item));
        }
        return deepest + 1;
    }
    if (const auto* map = value.asMap()) {
        for (const auto& [key, item] : *map) {
            tovalo::fuzz::check(tovalo::isValidUtf8(key), "keys are UTF-8");
            deepest = std::max(deepest, depthOf(item));
        }
        return deepest + 1;
    }
    if (const auto text = value.asString()) {
        tovalo::fuzz::check(tovalo::isValidUtf8(*text), "strings are UTF-8");
    }
    if (value.isDouble()) {
        tovalo::fuzz::check(std::isfinite(*value.asDouble()), "numbers are finite");
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovalo::fuzz::FuzzInput input(data, size);
    // The first byte picks a limit from 1 to 64: byte 200 gives 1 + 200 % 64 = 9. On empty input
    // byte() gives 0, so the limit is 1 and the text is empty.
    const int maxNesting = 1 + input.byte() % 64;
    const std::string_view text = input.remainder();

    // Refusal is allowed; only a value that parses must meet the checks below.
    if (const auto value = tovalo::parseJsonValue(text, maxNesting)) {
        tovalo::fuzz::check(depthOf(*value) <= maxNesting, "nesting within the limit");
        const std::string written = tovalo::jsonText(tovalo::valueToJson(*value));
        // The reread uses the same limit, so writing must not deepen the value or the reread is
        // refused and the check fails.
        const auto reread = tovalo::parseJsonValue(written, maxNesting);
        tovalo::fuzz::check(reread && *reread == *value, "parse(write(v)) == v");
        // The ordered, indented form differs from the compact one in key order and whitespace, so
        // it is read back separately.
        const std::string pretty = tovalo::jsonText(tovalo::valueToOrderedJson(*value), 2);
        const auto rereadPretty = tovalo::parseJsonValue(pretty, maxNesting);
        tovalo::fuzz::check(rereadPretty && *rereadPretty == *value,
                            "parse(write indented(v)) == v");
    }

    // The analytics reader gets the same text with no limit passed; 32 is the bound the check
    // holds it to.
    if (const auto record = tovalo::AnalyticsJson::parse(text)) {
        tovalo::fuzz::check(depthOf(*record) <= 32, "record nesting within 32 levels");
        const std::string serialized = tovalo::AnalyticsJson::serialize(*record);
        const auto reread = tovalo::AnalyticsJson::parse(serialized);
        tovalo::fuzz::check(reread && *reread == *record, "record parse(serialize(v)) == v");
        // Serialising the reread record must give the same bytes, so equal records never serialise
        // differently.
        tovalo::fuzz::check(tovalo::AnalyticsJson::serialize(*reread) == serialized,
                            "record serialisation is deterministic");
    }
    return 0;
}
