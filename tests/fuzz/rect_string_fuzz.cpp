// The rectangle text form kept in the preferences ("{{x, y}, {w, h}}"): any text reads as a
// rect, and whatever rect comes out writes back to text that reads as the same rect.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "fuzz_check.h"

namespace {

bool isFinite(const tovalo::Rect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
           std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

void checkRoundTrip(const tovalo::Rect& rect) {
    const std::string text = tovalo::rectToString(rect);
    tovalo::fuzz::check(tovalo::rectFromString(text) == rect,
                        "rectFromString(rectToString(r)) == r");
    tovalo::fuzz::check(tovalo::rectToString(tovalo::rectFromString(text)) == text,
                        "the written form is canonical");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tovalo::Rect parsed = tovalo::rectFromString(text);
    tovalo::fuzz::check(isFinite(parsed), "a read rect is finite");
    checkRoundTrip(parsed);

    // The same bytes taken as four doubles: every finite rect survives the text form.
    tovalo::fuzz::FuzzInput input(data, size);
    const tovalo::Rect raw(input.real(), input.real(), input.real(), input.real());
    if (isFinite(raw)) {
        checkRoundTrip(raw);
    }
    return 0;
}
