/*
 * Tests building error report events and the three-line envelope that carries a stored event.
 * newErrorReportEventId gives random ids, and serializeErrorReportEvent writes an event to JSON.
 * makeErrorReportEnvelope wraps stored event text with a header line and an item line.
 * errorReportAuthValue builds the authentication header value. Envelope lines are compared as
 * parsed JSON, so key order and whitespace do not matter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

#include "error_report_test_support.h"
#include "platform/linux/error_report_envelope_json.h"
#include "platform/linux/error_report_event.h"

namespace tovalo {
namespace {

using error_report_testing::Json;
using error_report_testing::parseEnvelope;

// A DSN with a 32-hex-digit key; the envelope header copies it unchanged.
constexpr const char* kDsn = "https://0123456789abcdef0123456789abcdef@errors.example.com/42";

// Converts Unix milliseconds into WallTime at that clock's own resolution.
WallTime at(std::int64_t unixMillis) {
    return WallTime(
        std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(unixMillis)));
}

TEST(ErrorReportEventTest, EventIdsAreRandomVersion4UuidsWithoutDashes) {
    // The version 4 UUID layout with the dashes removed: the 13th hex digit is 4, the 17th is 8,
    // 9, a or b, and 32 digits in all.
    const std::regex shape("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = newErrorReportEventId();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // 50 ids with no duplicate among them.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(ErrorReportEventTest, SerialisesOnlyTheFieldsThatAreSet) {
    ErrorReportEvent event;
    event.eventId = "00112233445566778899aabbccddeeff";
    event.timestamp = at(1767225600000);
    event.level = ReportLevel::warning;
    event.message = "disk almost full";

    // Only four fields are set, yet platform, tags and extra always appear, with tags and extra as
    // empty objects.
    const Json json = Json::parse(serializeErrorReportEvent(event));
    EXPECT_EQ(json, Json::parse(R"({
        "event_id": "00112233445566778899aabbccddeeff",
        "timestamp": "2026-01-01T00:00:00.000Z",
        "level": "warning",
        "platform": "native",
        "message": "disk almost full",
        "tags": {},
        "extra": {}
    })"));
}

TEST(ErrorReportEnvelopeTest, WrapsAStoredEventInThreeLines) {
    // Stored pretty-printed, as a hand-edited file might be: the payload still goes as one line.
    const std::string stored = "{\n  \"event_id\": \"abc123\",\n  \"level\": \"error\"\n}";
    // The time passed in becomes sent_at, here 1.5 s past a whole second and written with its
    // milliseconds.
    const auto envelope = makeErrorReportEnvelope(stored, kDsn, at(1767225600000 + 1500));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->eventId, "abc123");

    const auto parsed = parseEnvelope(envelope->body);
    ASSERT_EQ(parsed.lineCount, 3u);
    // The header's event_id is read from the stored payload.
    EXPECT_EQ(parsed.header, Json::parse(R"({"event_id": "abc123", "dsn": ")" + std::string(kDsn) +
                                         R"(", "sent_at": "2026-01-01T00:00:01.500Z"})"));
    // length is the byte size of the payload line as sent, not of the pretty-printed text stored.
    EXPECT_EQ(parsed.item, Json::parse(R"({"type": "event", "length": )" +
                                       std::to_string(parsed.payload.size()) + "}"));
    EXPECT_EQ(parsed.event, Json::parse(stored));
}

TEST(ErrorReportEnvelopeTest, RefusesWhatCannotBeAStoredEvent) {
    // Each one must be refused: text that is not a JSON object, an object without a non-empty
    // string event_id, or a string holding invalid UTF-8.
    const char* corrupt[] = {
        "",
        "not json at all",
        "{\"event_id\": \"abc\"",  // cut short
        "[1, 2, 3]",
        "{}",
        "{\"event_id\": 17}",
        "{\"event_id\": \"\"}",
        "{\"event_id\": \"a\xFF\"}",  // invalid UTF-8 inside a string
    };
    for (const char* text : corrupt) {
        EXPECT_FALSE(makeErrorReportEnvelope(text, kDsn, at(0))) << text;
    }
}

TEST(ErrorReportEnvelopeTest, AuthenticationHeaderNamesTheKeyAndTheClient) {
    // The value names the key first, then the client name with its version.
    EXPECT_EQ(errorReportAuthValue("0123456789abcdef0123456789abcdef"),
              "key=0123456789abcdef0123456789abcdef, client=tovalo-native/1.0");
}

}  // namespace
}  // namespace tovalo
