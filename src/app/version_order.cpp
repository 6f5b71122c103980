#include "app/version_order.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tovalo {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool isNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numbers of any length, without overflow: leading zeros dropped, then longer is larger.
std::strong_ordering compareNumbers(std::string_view left, std::string_view right) {
    const auto trim = [](std::string_view text) {
        const auto first = text.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : text.substr(first);
    };
    left = trim(left);
    right = trim(right);
    if (left.size() != right.size()) {
        return left.size() <=> right.size();
    }
    return left.compare(right) <=> 0;
}

// Numbers by value; a number against text goes first or last as `numbersFirst` says; text by
// its bytes.
std::strong_ordering compareMixed(std::string_view left, std::string_view right,
                                  bool numbersFirst) {
    const bool leftNumber = isNumber(left);
    const bool rightNumber = isNumber(right);
    if (leftNumber && rightNumber) {
        return compareNumbers(left, right);
    }
    if (leftNumber != rightNumber) {
        return leftNumber == numbersFirst ? std::strong_ordering::less
                                          : std::strong_ordering::greater;
    }
    return left.compare(right) <=> 0;
}

// A release part that is not a number (a typo in a feed) sorts below every number; an empty
// part ("1..2", or no version at all) reads as zero.
std::strong_ordering compareReleasePart(std::string_view left, std::string_view right) {
    return compareMixed(left.empty() ? "0" : left, right.empty() ? "0" : right, false);
}

struct Version {
    std::vector<std::string_view> release;
    std::vector<std::string_view> preRelease;  // empty: a release
};

Version parse(std::string_view text) {
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find('+'));
    Version version;
    const auto dash = text.find('-');
    version.release = split(text.substr(0, dash), '.');
    if (dash != std::string_view::npos) {
        version.preRelease = split(text.substr(dash + 1), '.');
    }
    return version;
}

}  // namespace

std::strong_ordering compareVersions(std::string_view left, std::string_view right) {
    const auto a = parse(left);
    const auto b = parse(right);
    const auto parts = std::max(a.release.size(), b.release.size());
    for (std::size_t i = 0; i < parts; ++i) {
        // Missing parts read as zero: "1.2" is "1.2.0".
        const auto x = i < a.release.size() ? a.release[i] : std::string_view{"0"};
        const auto y = i < b.release.size() ? b.release[i] : std::string_view{"0"};
        if (const auto order = compareReleasePart(x, y); order != 0) {
            return order;
        }
    }
    if (a.preRelease.empty() && b.preRelease.empty()) {
        return std::strong_ordering::equal;
    }
    // A pre-release comes before its release.
    if (a.preRelease.empty() || b.preRelease.empty()) {
        return a.preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const auto common = std::min(a.preRelease.size(), b.preRelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const auto order = compareMixed(a.preRelease[i], b.preRelease[i], true); order != 0) {
            return order;
        }
    }
    return a.preRelease.size() <=> b.preRelease.size();
}

}  // namespace tovalo
