#pragma once

// Opens addresses with the desktop's default handler (Qt asks the XDG desktop portal or runs
// xdg-open): web pages in the browser, "mailto:" in the mail program. Main thread.

#include "platform/url_opener.h"

namespace tovalo::qt {

class QtUrlOpener final : public UrlOpener {
  public:
    // False for an address Qt cannot read or no handler took.
    bool open(const std::string& url) override;
};

}  // namespace tovalo::qt
