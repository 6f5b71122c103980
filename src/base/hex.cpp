/*
 * Turns bytes and numbers into lowercase or uppercase hexadecimal text, every digit coming from
 * hexDigit.
 */
#include "base/hex.h"

namespace tovalo {

void appendHex(std::string& out, std::span<const std::uint8_t> bytes, HexCase letters) {
    out.reserve(out.size() + 2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        out += hexDigit(byte >> 4, letters);
        out += hexDigit(byte, letters);
    }
}

std::string hexEncode(std::span<const std::uint8_t> bytes, HexCase letters) {
    std::string out;
    appendHex(out, bytes, letters);
    return out;
}

std::string hexNumber(std::uint64_t value, int digits) {
    std::string out(static_cast<std::size_t>(digits > 0 ? digits : 0), '0');
    // Fills from the last digit backwards and stops once `value` runs out, so the leading digits
    // stay '0': hexNumber(0x1A, 4) gives "001a", and `digits` of zero or less gives "".
    for (std::size_t i = out.size(); i-- > 0 && value != 0; value >>= 4) {
        out[i] = hexDigit(value);
    }
    return out;
}

}  // namespace tovalo
