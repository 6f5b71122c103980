#pragma once

// Port: checks a downloaded package against its signature with the public key the build
// carries. Any thread.

#include <string_view>

namespace tovalo {

class PackageSignatureVerifier {
  public:
    virtual ~PackageSignatureVerifier() = default;

    // True only when `signatureBase64` is a valid signature of `data`; malformed input is false.
    virtual bool verify(std::string_view data, std::string_view signatureBase64) const = 0;
};

}  // namespace tovalo
