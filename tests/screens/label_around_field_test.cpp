#include "screens/label_around_field.h"

#include <gtest/gtest.h>

#include <string>

namespace tovalo {
namespace {

TEST(LabelAroundFieldTest, EachLanguagePutsTheFieldWhereItsTextSays) {
    struct Case {
        std::string format;
        LabelAroundField expected;
    };
    const Case cases[] = {
        {"%1 min to unpin", {"", "min to unpin"}},           // field first
        {"%1 分钟后取消置顶", {"", "分钟后取消置顶"}},       // multi-byte text after it
        {"在 %1 分钟后取消置顶", {"在", "分钟后取消置顶"}},  // field in the middle
        {"Unpin after %1", {"Unpin after", ""}},             // field last
        {"min to unpin", {"", "min to unpin"}},              // no placeholder: field first
        {"%1", {"", ""}},                                    // nothing but the field
        {"", {"", ""}},                                      //
        {"  %1   ", {"", ""}},                               // only spaces around it
        {"a %1 b %1 c", {"a", "b %1 c"}},                    // only the first is the field
        {"100%% %1 x", {"100%%", "x"}},                      // other percent signs stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LabelAroundField::split(c.format), c.expected) << c.format;
    }
}

}  // namespace
}  // namespace tovalo
