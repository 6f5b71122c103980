/*
 * Builds the "os" and "device" report contexts from uname() and the distribution's os-release
 * PRETTY_NAME. The result always has an "os" map, which is empty when uname fails and no
 * os-release file has a PRETTY_NAME. The "device" map is added only when uname succeeds.
 */
#include "platform/linux/linux_machine_details.h"

#include <sys/utsname.h>

#include <fstream>
#include <string>
#include <utility>

namespace tovalo {

namespace {

// PRETTY_NAME from os-release, e.g. "Debian GNU/Linux 12 (bookworm)"; empty when unknown.
std::string distributionName() {
    // /usr/lib/os-release is read only when /etc/os-release is missing or has no PRETTY_NAME line.
    // A file that fails to open ends getline at once.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("PRETTY_NAME=")) {
                // 12 is the length of "PRETTY_NAME=".
                std::string value = line.substr(12);
                // Quotes are stripped only as a matching pair: "\"Debian\"" becomes Debian, while
                // a lone or mismatched quote stays.
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front()) {
                    value = value.substr(1, value.size() - 2);
                }
                return value;
            }
        }
    }
    return {};
}

}  // namespace

ValueMap LinuxMachineDetails::reportContexts() const {
    ValueMap os;
    ValueMap device;
    utsname names{};
    if (::uname(&names) == 0) {
        os.emplace("name", std::string(names.sysname));
        os.emplace("kernel_version", std::string(names.release));
        device.emplace("arch", std::string(names.machine));
    }
    if (auto distribution = distributionName(); !distribution.empty()) {
        os.emplace("distribution", std::move(distribution));
    }
    ValueMap contexts;
    contexts.emplace("os", std::move(os));
    if (!device.empty()) {
        contexts.emplace("device", std::move(device));
    }
    return contexts;
}

}  // namespace tovalo
