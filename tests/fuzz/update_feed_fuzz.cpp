// The update feed as the server (or whoever stands in its place) sends it, and the version
// order the updater picks the newest release by. Any text is a feed or refused, and the
// feed's items are complete; versions, from the feed or made up, are ordered consistently:
// every version equals itself, swapping two reverses their order, and the order is transitive,
// so "the newest" is well defined whatever the feed says.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/version_order.h"
#include "fuzz_check.h"
#include "platform/linux/libxml_update_feed_parser.h"

namespace {

using tovalo::compareVersions;

std::strong_ordering reversed(std::strong_ordering order) {
    return 0 <=> order;
}

void checkOrder(std::string_view a, std::string_view b, std::string_view c) {
    tovalo::fuzz::check(compareVersions(a, a) == std::strong_ordering::equal, "a == a");
    const auto ab = compareVersions(a, b);
    const auto bc = compareVersions(b, c);
    const auto ac = compareVersions(a, c);
    tovalo::fuzz::check(compareVersions(b, a) == reversed(ab), "b <=> a is the reverse of a <=> b");
    if (ab <= 0 && bc <= 0) {
        tovalo::fuzz::check(ac <= 0, "a <= b and b <= c give a <= c");
    }
    if (ab == 0 && bc == 0) {
        tovalo::fuzz::check(ac == 0, "a == b and b == c give a == c");
    }
    if (ab >= 0 && bc >= 0) {
        tovalo::fuzz::check(ac >= 0, "a >= b and b >= c give a >= c");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Three versions, NUL-separated, then the order among them.
    tovalo::fuzz::FuzzInput input(data, size);
    const std::string_view a = input.field();
    const std::string_view b = input.field();
    const std::string_view c = input.field();
    checkOrder(a, b, c);

    const tovalo::LibxmlUpdateFeedParser parser;
    const auto items = parser.parse(text);
    if (!items) {
        return 0;
    }
    for (const auto& item : *items) {
        tovalo::fuzz::check(!item.version.empty() && !item.packageUrl.empty() &&
                                !item.signature.empty() && item.length > 0,
                            "feed items are complete");
    }
    for (std::size_t i = 0; i + 2 < items->size() && i < 16; ++i) {
        checkOrder((*items)[i].version, (*items)[i + 1].version, (*items)[i + 2].version);
    }
    return 0;
}
