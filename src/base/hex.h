#pragma once

// Hexadecimal text. hexDigit and hexDigitValue allocate nothing, so a signal handler may use them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tovalo {

enum class HexCase { lower, upper };

// The digit for the low four bits of `value`.
constexpr char hexDigit(std::uint64_t value, HexCase letters = HexCase::lower) {
    constexpr std::string_view kLower = "0123456789abcdef";
    constexpr std::string_view kUpper = "0123456789ABCDEF";
    return (letters == HexCase::lower ? kLower : kUpper)[value & 0xF];
}

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Two digits per byte, high half first.
void appendHex(std::string& out, std::span<const std::uint8_t> bytes,
               HexCase letters = HexCase::lower);
std::string hexEncode(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::lower);

// The low `digits` digits of `value`, zero-padded, most significant first, lower case.
std::string hexNumber(std::uint64_t value, int digits);

}  // namespace tovalo
