#pragma once

// Port to opening an address in the user's default handler (web pages in the browser, "mailto:"
// in the mail program). Opening is fire-and-forget; false when nothing could be started.
// Main thread.

#include <string>

namespace tovalo {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual bool open(const std::string& url) = 0;
};

}  // namespace tovalo
