/*
 * Turns desktop entries into InstalledApplication values: scan and application load a fresh
 * DesktopEntryIndex over the stored data directories on each call, while applicationAt parses one
 * file directly after working out its desktop-file id. Every result is built by `described`, which
 * picks the entry's name for the locale derived by entryLocale.
 */
#include "platform/x11/x11_installed_applications.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/x11/x11_desktop_entry_index.h"

namespace tovalo::x11 {

namespace {

InstalledApplication described(const DesktopEntry& entry, const std::string& locale) {
    const std::string& name = entry.nameFor(locale);
    // An entry whose chosen name is empty is shown by its desktop-file id.
    return InstalledApplication{entry.id, name.empty() ? entry.id : name, entry.path};
}

}  // namespace

X11InstalledApplications::X11InstalledApplications(std::vector<std::string> dataDirectories)
    : dataDirectories_(std::move(dataDirectories)) {}

std::string X11InstalledApplications::entryLocale(std::string_view localeIdentifier) {
    if (localeIdentifier == "zh-Hans") {
        return "zh_CN";
    }
    // Every other identifier only has hyphens turned into underscores, for example "pt-BR" becomes
    // "pt_BR".
    std::string locale(localeIdentifier);
    std::replace(locale.begin(), locale.end(), '-', '_');
    return locale;
}

std::vector<InstalledApplication> X11InstalledApplications::scan(
    std::string_view localeIdentifier) const {
    const auto index = DesktopEntryIndex::load(dataDirectories_);
    const std::string locale = entryLocale(localeIdentifier);
    std::vector<InstalledApplication> applications;
    // The index is a std::map, so the list comes out sorted by desktop-file id.
    for (const auto& [id, entry] : index->entries()) {
        if (!entry.hidden) {
            applications.push_back(described(entry, locale));
        }
    }
    return applications;
}

std::optional<InstalledApplication> X11InstalledApplications::applicationAt(
    const std::string& path, std::string_view localeIdentifier) const {
    namespace fs = std::filesystem;
    // Normalized so that "." and ".." parts do not hide the file from the prefix test below.
    const fs::path file = fs::path(path).lexically_normal();
    if (file.extension() != ".desktop") {
        return std::nullopt;
    }
    std::string id = file.stem().string();
    for (const auto& dir : dataDirectories_) {
        const fs::path applications = (fs::path(dir) / "applications").lexically_normal();
        const fs::path relative = file.lexically_relative(applications);
        // An empty result (for example a relative `path` against an absolute folder) or one
        // starting with ".." means the file is not below this folder; the first folder it is below
        // wins.
        if (!relative.empty() && *relative.begin() != "..") {
            // For example "/usr/share/applications/kde/editor.desktop" under "/usr/share" gives
            // "kde/editor.desktop", then "kde/editor", then "kde-editor".
            id = relative.string();
            id.resize(id.size() - std::string_view(".desktop").size());
            std::replace(id.begin(), id.end(), '/', '-');
            break;
        }
    }
    const auto entry = DesktopEntryIndex::parse(file.string(), id);
    if (!entry) {
        return std::nullopt;
    }
    return described(*entry, entryLocale(localeIdentifier));
}

std::optional<InstalledApplication> X11InstalledApplications::application(
    const std::string& bundleIdentifier, std::string_view localeIdentifier) const {
    // The whole index is read for each lookup, so the answer reflects the files as they are now.
    const auto index = DesktopEntryIndex::load(dataDirectories_);
    if (const auto* entry = index->find(bundleIdentifier)) {
        return described(*entry, entryLocale(localeIdentifier));
    }
    return std::nullopt;
}

}  // namespace tovalo::x11
