// Desktop entries of installed applications, which any package or user may have written: any
// text is an application entry or not, every text taken from it is valid UTF-8, and the name
// chosen for any locale is one the entry holds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "platform/x11/x11_desktop_entry_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovalo::fuzz::FuzzInput input(data, size);
    const std::string locale(input.field());
    const auto entry =
        tovalo::x11::DesktopEntryIndex::parseText(input.remainder(), "/fuzz.desktop", "fuzz");
    if (!entry) {
        return 0;
    }
    using tovalo::isValidUtf8;
    tovalo::fuzz::check(
        isValidUtf8(entry->name) && isValidUtf8(entry->icon) && isValidUtf8(entry->startupWMClass),
        "the entry's texts are UTF-8");
    bool nameHeld = entry->nameFor(locale) == entry->name;
    for (const auto& [key, name] : entry->localizedNames) {
        tovalo::fuzz::check(isValidUtf8(name), "translated names are UTF-8");
        nameHeld = nameHeld || entry->nameFor(locale) == name;
    }
    tovalo::fuzz::check(nameHeld, "the name for a locale is one the entry holds");
    return 0;
}
