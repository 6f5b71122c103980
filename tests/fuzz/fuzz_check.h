#pragma once

// What the fuzz targets share: a property check that stops the run at the first broken
// property (libFuzzer and the replay runner keep the input that broke it), and a reader that
// splits one fuzz input into the several inputs a parser takes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace tovalo::fuzz {

// `property` says what broke; the stack trace (libFuzzer's, or a debugger's) says where.
inline void check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

// Takes pieces off the front of the input; past its end every read gives zero or empty, so a
// target never needs to check the length itself.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return rest_.empty(); }

    std::uint8_t byte() {
        if (rest_.empty()) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }

    std::uint32_t number32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }

    double real() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | byte();
        }
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Up to the next NUL (dropped) or the end.
    std::string_view field() {
        const auto end = rest_.find('\0');
        const std::string_view piece = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return piece;
    }

    std::string_view remainder() {
        const std::string_view piece = rest_;
        rest_ = {};
        return piece;
    }

  private:
    std::string_view rest_;
};

}  // namespace tovalo::fuzz
