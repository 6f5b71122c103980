/*
 * Tests the libxml2 feed parser on RSS text alone, with no network. The tests cover which fields
 * it takes from complete items, which incomplete items it skips, and which texts it refuses
 * outright. feed() wraps item markup in a channel that declares the tv namespace. Each test
 * compares parse()'s optional list of items with what it expects, and an empty optional means the
 * text was refused.
 */
#include "platform/linux/libxml_update_feed_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovalo {
namespace {

// The items go between the channel title and the closing tags, so feed("") is a valid feed with an
// empty channel.
std::string feed(const std::string& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:tv="https://tovalo.example/xmlns/updates">
  <channel>
    <title>Tovalo</title>
)" + items +
           R"(
  </channel>
</rss>)";
}

TEST(LibxmlUpdateFeedParserTest, ReadsCompleteItemsInFeedOrder) {
    // The first item gives its version and notes link as tv elements, with spaces around the
    // version. The second puts the version on the enclosure and has no title or notes link.
    const auto text = feed(R"(
    <item>
      <title>Version 1.3.0</title>
      <tv:version> 1.3.0 </tv:version>
      <tv:releaseNotesLink>https://tovalo.example/notes/1.3.0</tv:releaseNotesLink>
      <enclosure url="https://tovalo.example/dl/tovalo_1.3.0_amd64.deb?a=1&amp;b=2"
                 length="123456" type="application/vnd.debian.binary-package"
                 tv:edSignature="c2lnbmF0dXJl"/>
    </item>
    <item>
      <enclosure url="https://tovalo.example/dl/tovalo_1.2.0_amd64.deb" length="99"
                 tv:version="1.2.0" tv:edSignature="b2xk"/>
    </item>)");
    const auto items = LibxmlUpdateFeedParser().parse(text);
    ASSERT_TRUE(items);
    // The version comes back trimmed and the &amp; in the URL comes back decoded. A missing title
    // or notes link becomes an empty string.
    const std::vector<UpdateFeedItem> expected = {
        {.version = "1.3.0",
         .title = "Version 1.3.0",
         .releaseNotesUrl = "https://tovalo.example/notes/1.3.0",
         .packageUrl = "https://tovalo.example/dl/tovalo_1.3.0_amd64.deb?a=1&b=2",
         .length = 123456,
         .signature = "c2lnbmF0dXJl"},
        {.version = "1.2.0",
         .title = "",
         .releaseNotesUrl = "",
         .packageUrl = "https://tovalo.example/dl/tovalo_1.2.0_amd64.deb",
         .length = 99,
         .signature = "b2xk"},
    };
    EXPECT_EQ(*items, expected);
}

TEST(LibxmlUpdateFeedParserTest, LeavesOutItemsThatCannotBeInstalled) {
    // The attributes here have no tv: prefix, and this item is still accepted.
    const std::string complete =
        R"(<enclosure url="https://h.example/p.deb" length="5" edSignature="c2ln" version="2.0"/>)";
    struct Case {
        const char* label;
        std::string item;
    };
    const std::vector<Case> cases = {
        {"no enclosure", "<version>2.0</version>"},
        {"no version",
         R"(<enclosure url="https://h.example/p.deb" length="5" edSignature="c2ln"/>)"},
        {"no url", R"(<enclosure length="5" edSignature="c2ln" version="2.0"/>)"},
        {"no length",
         R"(<enclosure url="https://h.example/p.deb" edSignature="c2ln" version="2.0"/>)"},
        {"length not a number",
         R"(<enclosure url="https://h.example/p.deb" length="5kB" edSignature="c2ln" version="2.0"/>)"},
        {"negative length",
         R"(<enclosure url="https://h.example/p.deb" length="-5" edSignature="c2ln" version="2.0"/>)"},
        {"zero length",
         R"(<enclosure url="https://h.example/p.deb" length="0" edSignature="c2ln" version="2.0"/>)"},
        {"no signature", R"(<enclosure url="https://h.example/p.deb" length="5" version="2.0"/>)"},
    };
    // Every case pairs one incomplete item with the complete one. Exactly one item must come back,
    // version 2.0, so an incomplete item is skipped and does not fail the parse. A zero or
    // negative length counts as incomplete.
    for (const auto& c : cases) {
        const auto items = LibxmlUpdateFeedParser().parse(
            feed("<item>" + c.item + "</item><item>" + complete + "</item>"));
        ASSERT_TRUE(items) << c.label;
        ASSERT_EQ(items->size(), 1u) << c.label;
        EXPECT_EQ((*items)[0].version, "2.0") << c.label;
    }
}

TEST(LibxmlUpdateFeedParserTest, RefusesTextsThatAreNotAFeed) {
    // The cut-off case keeps only the first 150 characters, so the document is never closed. The
    // entity case is refused as a whole; its external entity is not expanded into the URL.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"JSON", R"({"version": "2.0"})"},
        {"HTML error page", "<html><body>502 Bad Gateway</body></html>"},
        {"cut off", feed("<item><enclosure url=\"x\"").substr(0, 150)},
        {"unclosed element", "<rss><channel><item></channel></rss>"},
        {"no channel", "<rss version=\"2.0\"></rss>"},
        {"document type with an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<rss><channel><item><enclosure url=\"&x;\" length=\"1\" edSignature=\"c2ln\" "
         "version=\"9\"/></item></channel></rss>"},
    };
    for (const auto& [label, text] : cases) {
        EXPECT_FALSE(LibxmlUpdateFeedParser().parse(text)) << label;
    }
    // An empty channel is a feed with nothing in it.
    EXPECT_EQ(LibxmlUpdateFeedParser().parse(feed("")), std::vector<UpdateFeedItem>{});
}

}  // namespace
}  // namespace tovalo
