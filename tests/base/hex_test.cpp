/*
 * Checks the hex helpers from both sides: byte strings encoded in either letter case, whether
 * returned fresh or appended, fixed-width numbers, and single digits read back to their values.
 * Each test walks a table of cases, so a new edge case is one more row.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tovalo {
namespace {

TEST(HexTest, EncodesBytesHighHalfFirstInEitherCase) {
    const struct {
        std::vector<std::uint8_t> bytes;
        HexCase letters;
        std::string expected;
    } cases[] = {
        {{}, HexCase::lower, ""},
        {{0x00}, HexCase::lower, "00"},
        {{0x0f, 0xf0}, HexCase::lower, "0ff0"},
        {{0xde, 0xad, 0xbe, 0xef, 0x01}, HexCase::lower, "deadbeef01"},
        {{0xde, 0xad, 0xbe, 0xef, 0x01}, HexCase::upper, "DEADBEEF01"},
        {{0xff}, HexCase::upper, "FF"},
    };
    // Appending onto "x" as well as encoding fresh shows that appendHex keeps what the string
    // already held and only adds the digits after it.
    for (const auto& c : cases) {
        EXPECT_EQ(hexEncode(c.bytes, c.letters), c.expected) << c.expected;
        std::string appended = "x";
        appendHex(appended, c.bytes, c.letters);
        EXPECT_EQ(appended, "x" + c.expected);
    }
}

// The digit count is a fixed width, not a minimum. 0x1202e at 4 digits gives "202e" because the
// leading 1 falls outside the width and is dropped. At 0 digits the result is empty, whatever the
// value.
TEST(HexTest, NumbersAreZeroPaddedAndKeepOnlyTheLowDigits) {
    const struct {
        std::uint64_t value;
        int digits;
        std::string expected;
    } cases[] = {
        {0, 4, "0000"},
        {0x202e, 4, "202e"},
        {0x1202e, 4, "202e"},
        {0xcbf43926, 8, "cbf43926"},
        {0x10, 16, "0000000000000010"},
        {std::numeric_limits<std::uint64_t>::max(), 16, "ffffffffffffffff"},
        {0xabc, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hexNumber(c.value, c.digits), c.expected) << c.value;
    }
}

// The rejected characters sit right next to the accepted ranges in ASCII: '/' and ':' around the
// digits, '@' and '`' just before 'A' and 'a', and 'g' and 'G' just after 'f' and 'F'. An
// off-by-one range check would accept one of them.
TEST(HexTest, DigitValuesAcceptBothCasesAndNothingElse) {
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},
                                          {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1},
                                          {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}};
    for (const auto& [c, value] : cases) {
        EXPECT_EQ(hexDigitValue(c), value) << c;
    }
    // For every value from 0 to 15, hexDigit followed by hexDigitValue returns the value
    // unchanged, in both letter cases.
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(hexDigitValue(hexDigit(static_cast<std::uint64_t>(v))), v);
        EXPECT_EQ(hexDigitValue(hexDigit(static_cast<std::uint64_t>(v), HexCase::upper)), v);
    }
}

}  // namespace
}  // namespace tovalo
