// Recorded shortcuts as kept in the preferences ("control+shift+#71"): a stored text is a
// shortcut only in its one canonical form, so format(parse(text)) == text; and every key
// combination the recorder can produce writes to a text that reads back as the same one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/stored_shortcut.h"
#include "fuzz_check.h"
#include "platform/key_combination.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto parsed = tovalo::parseShortcut(text)) {
        tovalo::fuzz::check(tovalo::formatShortcut(*parsed) == text, "format(parse(text)) == text");
        tovalo::fuzz::check(parsed->keyCode >= 8 && parsed->keyCode <= 255, "keycodes 8 to 255");
        tovalo::fuzz::check((parsed->modifiers & ~tovalo::allModifierFlags) == 0,
                            "known modifiers only");
    }

    tovalo::fuzz::FuzzInput input(data, size);
    const tovalo::KeyCombination combination{
        .keyCode = static_cast<tovalo::KeyCode>(8 + input.byte() % 248),
        .modifiers = input.byte() & tovalo::allModifierFlags,
    };
    const auto reread = tovalo::parseShortcut(tovalo::formatShortcut(combination));
    tovalo::fuzz::check(reread == combination, "parse(format(shortcut)) == shortcut");
    return 0;
}
