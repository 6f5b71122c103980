#pragma once

// Port: reading the update feed, an XML list of released versions. Each item names the version,
// a page of release notes, the package's address and length, and the package's Ed25519
// signature (Base64). Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovalo {

struct UpdateFeedItem {
    std::string version;
    std::string title;            // may be empty
    std::string releaseNotesUrl;  // may be empty
    std::string packageUrl;
    std::uint64_t length = 0;
    std::string signature;  // Base64

    bool operator==(const UpdateFeedItem&) const = default;
};

class UpdateFeedParser {
  public:
    virtual ~UpdateFeedParser() = default;

    // The complete items in feed order: an item without a version, a package address, a length
    // or a signature cannot be installed and is left out. Nothing when the text is not a
    // well-formed feed.
    virtual std::optional<std::vector<UpdateFeedItem>> parse(std::string_view text) const = 0;
};

}  // namespace tovalo
