#pragma once

// Records every address it is asked to open.

#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace tovalo::sim {

class SimUrlOpener final : public UrlOpener {
  public:
    bool open(const std::string& url) override {
        opened_.push_back(url);
        return true;
    }
    const std::vector<std::string>& opened() const { return opened_; }

  private:
    std::vector<std::string> opened_;
};

}  // namespace tovalo::sim
