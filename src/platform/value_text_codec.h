#pragma once

// Port: the text form of a Value, as analytics records are stored and sent. Equal values give
// equal text. Stateless; safe to call from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"

namespace tovalo {

class ValueTextCodec {
  public:
    virtual ~ValueTextCodec() = default;
    // Always valid text: non-finite numbers and invalid UTF-8 are replaced.
    virtual std::string encode(const Value& value) const = 0;
    // nullopt when `text` is not a value of this form.
    virtual std::optional<Value> decode(std::string_view text) const = 0;
};

}  // namespace tovalo
