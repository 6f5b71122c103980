/*
 * Reads the kernel release once, at construction, into the operating-system version. Message
 * languages are worked out from locale variables at each call. The instance preferredLanguages
 * hands a getenv lookup to the static overload, which can be driven with any Environment.
 */
#include "platform/linux/linux_operating_system_info.h"

#include <sys/utsname.h>

#include <charconv>
#include <cstdlib>

namespace tovalo {

LinuxOperatingSystemInfo::LinuxOperatingSystemInfo() {
    utsname name{};
    if (::uname(&name) == 0) {
        // When uname fails, version_ keeps its default-initialised value.
        version_ = parseRelease(name.release);
    }
}

OperatingSystemVersion LinuxOperatingSystemInfo::parseRelease(std::string_view release) {
    int parts[3] = {0, 0, 0};
    const char* cursor = release.data();
    const char* end = release.data() + release.size();
    // Trace of "6.1.0-18-amd64": 6 then '.', 1 then '.', 0 then '-' stops the loop, giving {6, 1,
    // 0}. "5.15" gives {5, 15, 0}, and text with no leading digit gives {0, 0, 0}.
    for (int i = 0; i < 3 && cursor < end; ++i) {
        int value = 0;
        auto [next, error] = std::from_chars(cursor, end, value);
        // from_chars fails on a non-digit or on a number too large for int. Parts read before that
        // point are kept.
        if (error != std::errc() || next == cursor) {
            break;
        }
        parts[i] = value;
        cursor = next;
        if (cursor >= end || *cursor != '.') {
            break;
        }
        ++cursor;
    }
    return OperatingSystemVersion{parts[0], parts[1], parts[2]};
}

namespace {

// "de_DE.UTF-8" becomes "de_DE" and "ca_ES@valencia" becomes "ca_ES". A tag starting with '.' or
// '@' becomes empty.
std::string withoutCodesetAndModifier(std::string_view tag) {
    return std::string(tag.substr(0, tag.find_first_of(".@")));
}

}  // namespace

std::vector<std::string> LinuxOperatingSystemInfo::preferredLanguages() const {
    return preferredLanguages([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr)
            return std::nullopt;
        return std::string(value);
    });
}

std::vector<std::string> LinuxOperatingSystemInfo::preferredLanguages(
    const Environment& environment) {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = environment(name); value && !value->empty()) {
            locale = withoutCodesetAndModifier(*value);
            break;
        }
    }
    // LANGUAGE is not consulted in this case, so the result is empty.
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return {};
    }
    std::vector<std::string> languages;
    if (auto list = environment("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            // Empty entries from "::" or a trailing colon are skipped. Example: LANGUAGE="fr:de"
            // with LANG="en_US.UTF-8" gives {fr, de, en_US}.
            auto entry = withoutCodesetAndModifier(rest.substr(0, colon));
            if (!entry.empty())
                languages.push_back(std::move(entry));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // The locale is appended even when LANGUAGE already named it, so the same tag can appear
    // twice.
    languages.push_back(locale);
    return languages;
}

}  // namespace tovalo
