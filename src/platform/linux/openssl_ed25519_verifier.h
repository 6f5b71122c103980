#pragma once

// Ed25519 signatures checked with OpenSSL against a raw 32-byte public key given in Base64.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/package_signature_verifier.h"

namespace tovalo {

class OpenSslEd25519Verifier final : public PackageSignatureVerifier {
  public:
    // Nothing when the key is not 32 bytes of Base64.
    static std::optional<OpenSslEd25519Verifier> fromBase64(std::string_view publicKey);

    bool verify(std::string_view data, std::string_view signatureBase64) const override;

  private:
    explicit OpenSslEd25519Verifier(const std::array<std::uint8_t, 32>& key) : key_(key) {}

    std::array<std::uint8_t, 32> key_;
};

}  // namespace tovalo
