/*
 * Tests OpenSslEd25519Verifier created from a Base64 public key. It must accept a signature only
 * when that key signed exactly the given bytes, and it must refuse keys that do not decode to 32
 * bytes. Two UpdateSigningKey objects supply the publisher's key and an unrelated one.
 */
#include "platform/linux/openssl_ed25519_verifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update_signing_key.h"

namespace tovalo {
namespace {

using testing::UpdateSigningKey;

TEST(OpenSslEd25519VerifierTest, AcceptsOnlyTheKeysOwnSignatureOfTheSameBytes) {
    const UpdateSigningKey publisher;
    const UpdateSigningKey stranger;
    ASSERT_TRUE(publisher.isValid() && stranger.isValid());
    const auto verifier = OpenSslEd25519Verifier::fromBase64(publisher.publicKeyBase64());
    ASSERT_TRUE(verifier);

    // The 1000 NUL bytes inside the data make sure the whole length is checked, not just a C
    // string up to the first zero.
    const std::string package = std::string("!<arch>\n") + std::string(1000, '\0') + "payload";
    const std::string good = publisher.signBase64(package);
    std::string flipped = good;
    // The ternary guarantees character 5 really changes while the text stays valid Base64 of the
    // same length, so only the signature bytes differ.
    flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
    struct Case {
        const char* label;
        std::string data;
        std::string signature;
        bool accepted;
    };
    // An Ed25519 signature is 64 bytes, 88 Base64 characters. Cutting it to 44 leaves too few
    // bytes, and 88 '*' characters have the right length but fail decoding. Signed empty data must
    // still be accepted.
    const std::vector<Case> cases = {
        {"its signature", package, good, true},
        {"empty data signed", "", publisher.signBase64(""), true},
        {"one byte changed", package.substr(0, package.size() - 1) + "X", good, false},
        {"one byte missing", package.substr(1), good, false},
        {"another key's signature", package, stranger.signBase64(package), false},
        {"signature altered", package, flipped, false},
        {"signature cut short", package, good.substr(0, 44), false},
        {"not Base64", package, std::string(88, '*'), false},
        {"empty signature", package, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verifier->verify(c.data, c.signature), c.accepted) << c.label;
    }
}

TEST(OpenSslEd25519VerifierTest, RefusesKeysThatAreNot32BytesOfBase64) {
    const UpdateSigningKey publisher;
    // A 32-byte key is 44 Base64 characters. "AAAA" decodes to 3 bytes, the 40-character prefix to
    // 30, and the key plus "AAAA" to 35. The 44 '%' characters have the right length but are not
    // Base64.
    const std::vector<std::string> keys = {
        "",
        "AAAA",
        publisher.publicKeyBase64().substr(0, 40),
        publisher.publicKeyBase64() + "AAAA",
        std::string(44, '%'),
    };
    for (const auto& key : keys) {
        EXPECT_FALSE(OpenSslEd25519Verifier::fromBase64(key)) << key;
    }
    EXPECT_TRUE(OpenSslEd25519Verifier::fromBase64(publisher.publicKeyBase64()));
}

}  // namespace
}  // namespace tovalo
