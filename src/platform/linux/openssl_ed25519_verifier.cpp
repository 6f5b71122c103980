/*
 * Checks Ed25519 signatures through OpenSSL's EVP interface. fromBase64 decodes and length-checks
 * the public key once. Each verify call then decodes the signature and builds a fresh key object
 * and digest context from the stored bytes. unique_ptr deleters free both on every return path.
 */
#include "platform/linux/openssl_ed25519_verifier.h"

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace tovalo {
namespace {

// Strict standard Base64: whole groups of four, padding only at the end.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    // The 4096-character cap bounds the output to 3072 bytes and keeps the size within the int
    // that EVP_DecodeBlock takes.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) {
        return std::nullopt;
    }
    // Every four characters decode to three bytes. A 44-character key needs 33, and its single '='
    // trims this to 32.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int written =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    // EVP_DecodeBlock returns a negative value on characters outside the Base64 alphabet.
    if (written < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts padding as zero bytes.
    std::size_t padding = 0;
    if (text.back() == '=') {
        // Trace: an 88-character signature ending in "==" decodes to 66 bytes, less 2 gives 64.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    bytes.resize(static_cast<std::size_t>(written) - padding);
    return bytes;
}

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<OpenSslEd25519Verifier> OpenSslEd25519Verifier::fromBase64(
    std::string_view publicKey) {
    const auto bytes = decodeBase64(publicKey);
    // Raw Ed25519 public keys are exactly 32 bytes, and signatures 64.
    if (!bytes || bytes->size() != 32) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 32> key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return OpenSslEd25519Verifier(key);
}

bool OpenSslEd25519Verifier::verify(std::string_view data, std::string_view signatureBase64) const {
    const auto signature = decodeBase64(signatureBase64);
    if (!signature || signature->size() != 64) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_.data(), key_.size()));
    const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest argument is null and the whole message goes
    // through a single EVP_DigestVerify call.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

}  // namespace tovalo
