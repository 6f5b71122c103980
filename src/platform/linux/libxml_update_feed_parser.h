#pragma once

// The update feed read with libxml2: an RSS document whose channel items carry
//   <title>, <version>, <releaseNotesLink> and
//   <enclosure url="…" length="…" edSignature="…" version="…"/>
// Elements and attributes are matched by local name, whatever namespace prefix the feed uses;
// the enclosure's version stands in when the item has none. A document with a document type
// declaration is refused (no entity is ever expanded) and nothing is loaded from the network.

#include "platform/update_feed.h"

namespace tovalo {

class LibxmlUpdateFeedParser final : public UpdateFeedParser {
  public:
    std::optional<std::vector<UpdateFeedItem>> parse(std::string_view text) const override;
};

}  // namespace tovalo
