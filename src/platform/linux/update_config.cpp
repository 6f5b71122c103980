/*
 * Fills UpdateConfig from the feed URL and public key the build defines.
 */
#include "platform/linux/update_config.h"

namespace tovalo {

UpdateConfig UpdateConfig::builtIn() {
    return {.feedUrl = TOVALO_BUILT_IN_UPDATE_FEED_URL,
            .publicKey = TOVALO_BUILT_IN_UPDATE_PUBLIC_KEY};
}

}  // namespace tovalo
