// The preferences file as the store reads it at start-up: any text is refused or read within
// the bounds (entries, string sizes, nesting, with small bounds drawn from the input so they are
// met often), and the values read, written back as the store writes them, read again as the
// same values with no issue.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "base/value.h"
#include "fuzz_check.h"
#include "platform/posix/preferences_document.h"
#include "platform/posix/value_json.h"

namespace {

using tovalo::PreferencesBounds;
using tovalo::Value;

void checkBounds(const Value& value, const PreferencesBounds& bounds, int level) {
    if (const auto text = value.asString()) {
        tovalo::fuzz::check(text->size() <= bounds.maxStringBytes, "strings within the bound");
        tovalo::fuzz::check(tovalo::isValidUtf8(*text), "strings are UTF-8");
    } else if (const auto* list = value.asList()) {
        tovalo::fuzz::check(level <= bounds.maxNesting, "lists within the nesting bound");
        tovalo::fuzz::check(list->size() <= bounds.maxEntries, "lists within the entry bound");
        for (const auto& item : *list) {
            checkBounds(item, bounds, level + 1);
        }
    } else if (const auto* map = value.asMap()) {
        tovalo::fuzz::check(level <= bounds.maxNesting, "maps within the nesting bound");
        tovalo::fuzz::check(map->size() <= bounds.maxEntries, "maps within the entry bound");
        for (const auto& [key, item] : *map) {
            tovalo::fuzz::check(key.size() <= bounds.maxStringBytes, "keys within the bound");
            checkBounds(item, bounds, level + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovalo::fuzz::FuzzInput input(data, size);
    PreferencesBounds bounds;
    if (input.byte() % 2 == 0) {
        bounds.maxEntries = 1 + input.byte() % 16;
        bounds.maxStringBytes = 1 + std::size_t{input.byte()} * 4;
        bounds.maxNesting = 1 + input.byte() % 8;
    }
    const std::string_view text = input.remainder();
    const auto document = tovalo::readPreferencesDocument(text, bounds);
    if (!document) {
        return 0;
    }
    tovalo::fuzz::check(document->values.size() <= bounds.maxEntries, "entries within the bound");
    for (const auto& [key, value] : document->values) {
        tovalo::fuzz::check(key.size() <= bounds.maxStringBytes, "keys within the bound");
        tovalo::fuzz::check(!value.isNull(), "null entries are left out");
        checkBounds(value, bounds, 2);
    }
    for (const auto& issue : document->issues) {
        tovalo::fuzz::check(!issue.reason.empty(), "every issue says why");
    }

    const std::string written = tovalo::jsonText(tovalo::valueToJson(document->values), 2) + "\n";
    const auto reread = tovalo::readPreferencesDocument(written, bounds);
    tovalo::fuzz::check(reread.has_value(), "the written file reads");
    tovalo::fuzz::check(reread->values == document->values, "read(write(values)) == values");
    tovalo::fuzz::check(reread->loadedAsWritten(), "the written file reads with no issue");
    return 0;
}
