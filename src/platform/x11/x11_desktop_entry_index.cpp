/*
 * Builds an index of application desktop entries: data directories are gathered from the
 * environment in priority order, each one's applications tree is walked, and the first group of
 * every .desktop file is parsed into a DesktopEntry keyed by its file id. The first file seen for
 * an id wins, so an entry in a directory earlier in the list shadows one with the same id in a
 * later directory. After loading, the index is handed out as shared const and answers lookups by
 * id, by window class and instance, or by name.
 */
#include "platform/x11/x11_desktop_entry_index.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/utf8.h"
#include "platform/posix/xdg_paths.h"

namespace tovalo::x11 {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Expands the escapes \s, \n, \t and \r; any other escaped character stands for itself, so "\\\\"
// gives one backslash, and a lone backslash at the end is kept as it is.
std::string unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            default:
                out.push_back(value[i]);
        }
    }
    return out;
}

// Keeps only absolute parts, with trailing slashes removed except for a bare "/". Empty and
// relative parts are dropped, so "/usr/share/::rel:/opt" gives "/usr/share" and "/opt". The `<=`
// makes the loop read the part after the last colon; that part ends at size, and start then
// becomes size + 1.
std::vector<std::string> splitPaths(const std::string& list) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = std::min(list.find(':', start), list.size());
        auto part = list.substr(start, end - start);
        if (!part.empty() && part.front() == '/') {
            while (part.size() > 1 && part.back() == '/') {
                part.pop_back();
            }
            paths.push_back(std::move(part));
        }
        start = end + 1;
    }
    return paths;
}

}  // namespace

// The user directory comes first: XDG_DATA_HOME when it is absolute, else HOME/.local/share. Next
// come XDG_DATA_DIRS, or the default pair, leaving out any directory already listed. This order
// decides which file wins for an id in load.
std::vector<std::string> DesktopEntryIndex::dataDirectories(const EnvironmentLookup& lookup) {
    std::vector<std::string> dirs;
    auto dataHome = lookup("XDG_DATA_HOME");
    if (dataHome && !dataHome->empty() && dataHome->front() == '/') {
        dirs.push_back(*dataHome);
    } else if (auto home = XdgPaths(lookup).home()) {
        dirs.push_back(*home + "/.local/share");
    }
    auto dataDirs = lookup("XDG_DATA_DIRS");
    auto system =
        splitPaths(dataDirs && !dataDirs->empty() ? *dataDirs : "/usr/local/share:/usr/share");
    for (auto& dir : system) {
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) {
            dirs.push_back(std::move(dir));
        }
    }
    return dirs;
}

std::shared_ptr<const DesktopEntryIndex> DesktopEntryIndex::loadFromEnvironment() {
    // Reads the process environment, where an unset variable becomes nullopt.
    return load(dataDirectories([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }));
}

std::optional<DesktopEntry> DesktopEntryIndex::parse(const std::string& path, std::string id) {
    std::ifstream file(path);
    if (!file) {
        return std::nullopt;
    }
    return parseLines(file, path, std::move(id));
}

std::optional<DesktopEntry> DesktopEntryIndex::parseText(std::string_view text,
                                                         const std::string& path, std::string id) {
    std::istringstream lines{std::string(text)};
    return parseLines(lines, path, std::move(id));
}

// Groups before [Desktop Entry] are skipped, and reading stops at the first group after it. A
// later duplicate key overwrites an earlier one. The result is nullopt unless the group was seen
// and Type is Application.
std::optional<DesktopEntry> DesktopEntryIndex::parseLines(std::istream& file,
                                                          const std::string& path, std::string id) {
    DesktopEntry entry;
    entry.id = std::move(id);
    entry.path = path;
    bool inMainGroup = false;
    bool seenMainGroup = false;
    std::string type;
    std::string line;
    while (std::getline(file, line)) {
        line = trim(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            if (!inMainGroup && seenMainGroup) {
                break;  // only the first group matters
            }
            seenMainGroup = seenMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = trim(line.substr(0, equals));
        // The value is trimmed before unescaping, so a leading or trailing "\s" survives as a
        // space.
        const std::string value = sanitizeUtf8(unescape(trim(line.substr(equals + 1))));
        if (key == "Type") {
            type = value;
        } else if (key == "Name") {
            entry.name = value;
        } else if (key.starts_with("Name[") && key.ends_with("]") && key.size() > 6) {
            entry.localizedNames[key.substr(5, key.size() - 6)] = value;
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "StartupWMClass") {
            entry.startupWMClass = value;
        } else if ((key == "Hidden" || key == "NoDisplay") && value == "true") {
            entry.hidden = true;
        }
    }
    if (!seenMainGroup || type != "Application") {
        return std::nullopt;
    }
    return entry;
}

std::shared_ptr<const DesktopEntryIndex> DesktopEntryIndex::load(
    const std::vector<std::string>& dataDirs) {
    auto index = std::make_shared<DesktopEntryIndex>();
    index->dataDirs_ = dataDirs;
    namespace fs = std::filesystem;
    for (const auto& dir : dataDirs) {
        const fs::path applications = fs::path(dir) / "applications";
        std::error_code error;
        fs::recursive_directory_iterator it(applications,
                                            fs::directory_options::skip_permission_denied, error);
        // An error in opening or advancing ends the walk of this directory only. A missing
        // applications directory is skipped the same way.
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const auto& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(error)) {
                continue;
            }
            // The id is the path relative to applications, without ".desktop" and with slashes
            // turned into dashes: "kde/foo.desktop" becomes "kde-foo".
            std::string id = path.lexically_relative(applications).string();
            id.resize(id.size() - std::string_view(".desktop").size());
            std::replace(id.begin(), id.end(), '/', '-');
            if (index->entries_.contains(id)) {
                continue;  // hidden by a more important directory
            }
            // A file that fails to parse claims no id, so a file with the same id in a later
            // directory can still be added.
            if (auto entry = parse(path.string(), id)) {
                index->entries_.emplace(id, std::move(*entry));
            }
        }
    }
    return index;
}

// Candidates are tried in this order: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, then
// lang. The first non-empty localized name wins, and Name is the fallback. For "sr_RS.UTF-8@latin"
// the candidates are "sr_RS@latin", "sr_RS", "sr@latin" and "sr".
const std::string& DesktopEntry::nameFor(std::string_view locale) const {
    // Encoding is not part of the match.
    std::string_view lang = locale;
    std::string_view modifier;
    if (const auto at = lang.find('@'); at != std::string_view::npos) {
        modifier = lang.substr(at);
        lang = lang.substr(0, at);
    }
    if (const auto dot = lang.find('.'); dot != std::string_view::npos) {
        lang = lang.substr(0, dot);
    }
    std::string_view language = lang.substr(0, lang.find('_'));
    std::vector<std::string> candidates;
    if (!modifier.empty() && language != lang) {
        candidates.push_back(std::string(lang) + std::string(modifier));
    }
    if (language != lang) {
        candidates.emplace_back(lang);
    }
    if (!modifier.empty()) {
        candidates.push_back(std::string(language) + std::string(modifier));
    }
    candidates.emplace_back(language);
    for (const auto& candidate : candidates) {
        // An empty candidate, as from an empty locale, never matches.
        if (auto it = localizedNames.find(candidate);
            !candidate.empty() && it != localizedNames.end() && !it->second.empty()) {
            return it->second;
        }
    }
    return name;
}

const DesktopEntry* DesktopEntryIndex::find(const std::string& id) const {
    std::string key = id;
    // The length check keeps an id of exactly ".desktop" from being cut to an empty key.
    if (key.size() > 8 && key.ends_with(".desktop")) {
        key.resize(key.size() - 8);
    }
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

// Three passes, each trying the class before the instance and skipping empty strings. The first
// pass looks for an exact StartupWMClass match and the second treats the string as a desktop id.
// The third compares case-insensitively with the whole id or the part after its last dot, so "foo"
// matches "org.gnome.Foo". Within a pass, the first entry the iteration meets is returned.
const DesktopEntry* DesktopEntryIndex::findByWMClass(const std::string& instance,
                                                     const std::string& wmClass) const {
    for (const auto* candidate : {&wmClass, &instance}) {
        if (candidate->empty()) {
            continue;
        }
        for (const auto& [id, entry] : entries_) {
            if (entry.startupWMClass == *candidate) {
                return &entry;
            }
        }
    }
    for (const auto* candidate : {&wmClass, &instance}) {
        if (candidate->empty()) {
            continue;
        }
        if (const auto* entry = find(*candidate)) {
            return entry;
        }
    }
    for (const auto* candidate : {&wmClass, &instance}) {
        if (candidate->empty()) {
            continue;
        }
        const std::string wanted = lower(*candidate);
        for (const auto& [id, entry] : entries_) {
            const std::string lowered = lower(id);
            const auto dot = lowered.rfind('.');
            if (lowered == wanted ||
                (dot != std::string::npos && lowered.substr(dot + 1) == wanted)) {
                return &entry;
            }
        }
    }
    return nullptr;
}

// An exact Name match is tried first; otherwise the name is looked up as a desktop id.
const DesktopEntry* DesktopEntryIndex::findByName(const std::string& name) const {
    for (const auto& [id, entry] : entries_) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return find(name);
}

}  // namespace tovalo::x11
