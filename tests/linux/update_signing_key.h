/*
 * Makes a fresh Ed25519 key pair with OpenSSL when constructed and hands out its raw public key
 * and signatures over given bytes, both as base64. The key lives only in the object, released
 * through the custom deleter, and isValid tells whether key generation succeeded, since the other
 * two methods pass the key straight to OpenSSL.
 */
#pragma once

// A fresh Ed25519 key pair made for one test, signing as a publisher would. Never stored.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/base64.h"

namespace tovalo::testing {

class UpdateSigningKey {
  public:
    UpdateSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

    bool isValid() const { return key_ != nullptr; }

    std::string publicKeyBase64() const {
        // Ed25519 public keys are 32 bytes and signatures 64; length goes in as the buffer size
        // and comes back as the bytes written.
        std::array<std::uint8_t, 32> raw{};
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length);
        return base64Encode(std::span<const std::uint8_t>(raw.data(), length));
    }

    std::string signBase64(std::string_view data) const {
        std::array<std::uint8_t, 64> signature{};
        std::size_t length = signature.size();
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              EVP_MD_CTX_free);
        // Ed25519 takes no separate digest, so the digest is null and the whole message is signed
        // in one EVP_DigestSign call with no update steps.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), signature.data(), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
        return base64Encode(std::span<const std::uint8_t>(signature.data(), length));
    }

  private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
};

}  // namespace tovalo::testing
