#pragma once

// Where updates come from: the feed's address and the public key (Base64 of the 32 raw Ed25519
// bytes) that packages must be signed with. Both belong to the deployment's build (CMake cache
// variables TOVALO_UPDATE_FEED_URL and TOVALO_UPDATE_PUBLIC_KEY, empty by default). Without both
// the program never checks: updates come from the package manager.

#include <string>

namespace tovalo {

struct UpdateConfig {
    std::string feedUrl;
    std::string publicKey;

    bool isEnabled() const { return !feedUrl.empty() && !publicKey.empty(); }

    static UpdateConfig builtIn();
};

}  // namespace tovalo
