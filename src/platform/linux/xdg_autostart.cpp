/*
 * Registers the program for launch at login through an XDG autostart entry. entryText rewrites the
 * installed desktop entry's main group with an Exec built by execArgument. registerAtLogin writes
 * that text atomically and deletes the legacy entry, unregisterAtLogin removes both names, and
 * isRegistered accepts either. Every path comes from autostartFolder, so with no configuration
 * home registering fails and unregistering does nothing.
 */
#include "platform/linux/xdg_autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/posix/atomic_file.h"

namespace tovalo {

namespace {

Error failure(int code, const std::string& what) {
    // A failing call may leave errno at 0. EIO is used then, so the error code is never 0.
    const int errorNumber = code != 0 ? code : EIO;
    return Error{kLaunchAtLoginErrorDomain, errorNumber, what + ": " + std::strerror(errorNumber)};
}

}  // namespace

XdgAutostart::XdgAutostart(XdgPaths paths, std::string executable, std::string entryName,
                           std::string installedEntry)
    : paths_(std::move(paths)),
      executable_(std::move(executable)),
      entryName_(std::move(entryName)),
      installedEntry_(std::move(installedEntry)) {}

std::optional<std::string> XdgAutostart::autostartFolder() const {
    auto configHome = paths_.configHome();
    if (!configHome) {
        return std::nullopt;
    }
    // The trailing slash lets entryName_ and kLegacyEntryName be appended directly.
    return *configHome + "/autostart/";
}

std::optional<std::string> XdgAutostart::entryPath() const {
    auto folder = autostartFolder();
    return folder ? std::optional<std::string>(*folder + entryName_) : std::nullopt;
}

std::string XdgAutostart::execArgument(const std::string& argument) {
    // Reserved by the desktop-entry rules for Exec arguments.
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument is quoted so it becomes "" rather than vanishing from the Exec line.
    const bool needsQuotes =
        argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    if (needsQuotes) {
        quoted.push_back('"');
    }
    for (char c : argument) {
        // Inside double quotes only these four characters are escaped. Other reserved characters
        // are literal within the quotes.
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted.push_back('\\');
        }
        // '%' starts a field code, so it is doubled whether quoted or not: "50%" becomes "50%%".
        if (c == '%') {
            quoted.push_back('%');
        }
        quoted.push_back(c);
    }
    if (needsQuotes) {
        quoted.push_back('"');
    }
    // The Exec value is a string value: its backslashes are escaped once more.
    std::string value;
    // Example: the argument a\b contains a reserved backslash. Quoting gives "a\\b", and this pass
    // doubles each backslash again, giving "a\\\\b".
    for (char c : quoted) {
        if (c == '\\') {
            value.push_back('\\');
        }
        value.push_back(c);
    }
    return value;
}

std::string XdgAutostart::entryText() const {
    static constexpr std::string_view kEnabled = "X-GNOME-Autostart-enabled=true\n";
    // Only the main group is changed; an action's group keeps its own Exec.
    std::string text;
    // inMainGroup tracks whether lines belong to [Desktop Entry]. execWritten records whether its
    // Exec has been emitted yet.
    bool inMainGroup = false;
    bool execWritten = false;
    const auto closeMainGroup = [&] {
        if (!execWritten) {
            text += "Exec=" + execArgument(executable_) + "\n";
            execWritten = true;
        }
        text += kEnabled;
    };
    std::string_view rest = installedEntry_;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Any group header ends the main group. closeMainGroup adds Exec if none was seen, then
        // the enabled key, so both land before the next header.
        if (line.starts_with('[')) {
            if (inMainGroup) {
                closeMainGroup();
            }
            inMainGroup = line == "[Desktop Entry]";
        } else if (inMainGroup && line.starts_with("Exec=")) {
            text += "Exec=" + execArgument(executable_) + "\n";
            execWritten = true;
            continue;
        } else if (inMainGroup && line.starts_with("X-GNOME-Autostart-enabled=")) {
            continue;
        }
        // Each kept line is re-emitted with '\n', so a last line without a newline gains one.
        text.append(line).push_back('\n');
    }
    // Closes the main group when it is the last group. When the installed text has no [Desktop
    // Entry] group, no Exec or enabled key is written.
    if (inMainGroup) {
        closeMainGroup();
    }
    return text;
}

std::optional<Error> XdgAutostart::registerAtLogin() {
    const auto path = entryPath();
    if (!path) {
        return failure(ENOENT, "No configuration folder is known (HOME is not set)");
    }
    // Exec needs an absolute path, and a newline would split the line-based entry.
    if (executable_.empty() || executable_.front() != '/' ||
        executable_.find('\n') != std::string::npos) {
        return failure(EINVAL, "The program's own path is unknown");
    }
    // errno is cleared so that a write failure which sets no errno reaches failure() as 0 and is
    // reported as EIO.
    errno = 0;
    // Not required to survive a crash right away: a lost registration is redone next time.
    if (!writeFileAtomically(*path, entryText(),
                             {.directoryMode = 0700, .requireDurableRename = false})) {
        return failure(errno, "Cannot write " + *path);
    }
    ::unlink((*autostartFolder() + kLegacyEntryName).c_str());
    return std::nullopt;
}

std::optional<Error> XdgAutostart::unregisterAtLogin() {
    const auto path = entryPath();
    if (!path) {
        return std::nullopt;  // nothing can be registered without one
    }
    for (const std::string& entry : {*path, *autostartFolder() + kLegacyEntryName}) {
        // ENOENT counts as success, so a missing entry or a repeated call passes. The loop stops
        // at the first other error, leaving the legacy entry untouched.
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
            return failure(errno, "Cannot remove " + entry);
        }
    }
    return std::nullopt;
}

bool XdgAutostart::isRegistered() const {
    const auto folder = autostartFolder();
    // Either the current or the legacy entry name counts as registered.
    return folder && (::access((*folder + entryName_).c_str(), F_OK) == 0 ||
                      ::access((*folder + kLegacyEntryName).c_str(), F_OK) == 0);
}

std::optional<std::string> XdgAutostart::currentExecutable() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink does not add a terminating NUL and silently truncates. A length that fills the
    // buffer is treated as possibly truncated.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace tovalo
