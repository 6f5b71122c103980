/*
 * Tests how the text of a crash record is parsed and turned into a fatal error report.
 * CrashRecord::parse reads the whole text. It gives an empty result when the header or the signal
 * line is missing or malformed, but a record cut off inside the backtrace still parses.
 * crashReportEvent merges a parsed record with a defaults event: the record's context supplies
 * environment, release and user, and the defaults fill in whatever the context lacks or that
 * cannot be read. crashContextLine writes the context line that parse later reads, so the last
 * test runs the two back to back.
 */
#include "platform/linux/crash_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "base/utc_time.h"

namespace tovalo {
namespace {

// A complete record in the form parse expects: a versioned header line, then one keyword-and-value
// line per field, then every line after backtrace taken as one frame. The context value is JSON
// kept on a single line.
const std::string kRecord =
    "tovalo-crash-record 1\n"
    "signal 11\n"
    "name SIGSEGV\n"
    "code 1\n"
    "address 0x0000000000000010\n"
    "time 1767225601500\n"
    "context {\"environment\":\"production\",\"release\":\"tovalo@1.0+7\","
    "\"user\":{\"id\":\"dev-1\",\"data\":{\"app_build\":\"7\"}}}\n"
    "backtrace\n"
    "/usr/bin/tovalo(+0x1234)[0x5555]\n"
    "/lib/libc.so.6(abort+0x10)[0x7f00]\n";

TEST(CrashRecordTest, ReadsEveryFieldTheHandlerWrites) {
    const auto record = CrashRecord::parse(kRecord);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->signalNumber, SIGSEGV);
    EXPECT_EQ(record->signalName, "SIGSEGV");
    EXPECT_EQ(record->signalCode, 1);
    // The address is written as hexadecimal text, so 0x0000000000000010 reads back as 16.
    EXPECT_EQ(record->faultAddress, 0x10u);
    ASSERT_TRUE(record->time);
    // The time line holds milliseconds since the Unix epoch, and it comes back at full millisecond
    // precision, including the trailing 500.
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::milliseconds>(record->time->time_since_epoch())
            .count(),
        1767225601500);
    EXPECT_EQ(record->frames, (std::vector<std::string>{"/usr/bin/tovalo(+0x1234)[0x5555]",
                                                        "/lib/libc.so.6(abort+0x10)[0x7f00]"}));
}

// Each case lacks something parse requires: the exact header with version 1, or a whole, numeric
// signal line. Text that starts with a different header, such as another kind of stored file, must
// not pass for a record.
TEST(CrashRecordTest, RefusesTextThatIsNotARecord) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another file", "{\"event_id\": \"x\"}"},
        {"wrong version", "tovalo-crash-record 2\nsignal 11\n"},
        {"no signal", "tovalo-crash-record 1\nname SIGSEGV\nbacktrace\n"},
        {"signal not a number", "tovalo-crash-record 1\nsignal eleven\n"},
        {"cut off before the signal", "tovalo-crash-record 1\nsig"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CrashRecord::parse(c.text)) << c.name;
    }
}

// The record ends in a partial line with no newline, yet it is kept as a frame rather than
// rejected. Only the header and the signal line have to be whole.
TEST(CrashRecordTest, ARecordCutOffInTheBacktraceStillCounts) {
    const auto record = CrashRecord::parse("tovalo-crash-record 1\nsignal 6\nbacktrace\n/bin/x(");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->signalName, "SIGABRT");  // named from the number when the name is missing
    EXPECT_EQ(record->frames, std::vector<std::string>{"/bin/x("});
}

// The defaults stand for the later run that reads the record. Its event id is kept, but
// environment, release and user come from the context recorded at crash time.
TEST(CrashRecordTest, BecomesAFatalReportOfTheRunThatCrashed) {
    ErrorReportEvent defaults;
    defaults.eventId = "00112233445566778899aabbccddeeff";
    defaults.environment = "staging";
    defaults.release = "tovalo@2.0+9";  // the run that reads the record is a newer one
    defaults.user = ReportUser{"dev-2", std::nullopt, std::nullopt, {}};

    const ErrorReportEvent event = crashReportEvent(*CrashRecord::parse(kRecord), defaults);
    EXPECT_EQ(event.eventId, defaults.eventId);
    EXPECT_EQ(event.level, ReportLevel::fatal);
    EXPECT_EQ(event.message, "Fatal signal SIGSEGV");
    EXPECT_EQ(event.environment, "production");
    EXPECT_EQ(event.release, "tovalo@1.0+7");
    ASSERT_TRUE(event.user);
    EXPECT_EQ(event.user->userId, "dev-1");
    EXPECT_EQ(event.user->data, (ValueMap{{"app_build", "7"}}));
    // The timestamp comes from the record's time line, not from the defaults, and it is printed
    // with its milliseconds.
    EXPECT_EQ(formatUtcIso8601(event.timestamp), "2026-01-01T00:00:01.500Z");
    EXPECT_EQ(event.tags, (ReportTags{{"type", "crash"}}));
    // The extras hold the signal fields. The fault address stays as its fixed-width hex text
    // rather than a number.
    EXPECT_EQ(event.extras, (ValueMap{{"signal_number", 11},
                                      {"signal_name", "SIGSEGV"},
                                      {"signal_code", 1},
                                      {"fault_address", "0x0000000000000010"}}));
    ASSERT_TRUE(event.exception);
    EXPECT_EQ(event.exception->type, "SIGSEGV");
    EXPECT_EQ(event.exception->value, "Fatal signal SIGSEGV at address 0x0000000000000010");
    // handled is false and the mechanism is signal, which marks the crash as one the program did
    // not catch.
    EXPECT_FALSE(event.exception->handled);
    EXPECT_EQ(event.exception->mechanism, "signal");
    // Each backtrace line of the record becomes one exception frame.
    EXPECT_EQ(event.exception->frames.size(), 2u);
}

// Three contexts carry no usable scope: no context line, text that is not JSON, and JSON that is
// an array rather than an object. In each, the release falls back to the defaults, and the signal
// name is still derived from the number, so 4 gives SIGILL.
TEST(CrashRecordTest, WithoutAUsableContextTheCurrentRunsScopeIsUsed) {
    ErrorReportEvent defaults;
    defaults.environment = "production";
    defaults.release = "tovalo@2.0+9";
    for (const char* context : {"", "context not json\n", "context [1,2]\n"}) {
        const auto record = CrashRecord::parse(std::string("tovalo-crash-record 1\nsignal 4\n") +
                                               context + "backtrace\n");
        ASSERT_TRUE(record) << context;
        const ErrorReportEvent event = crashReportEvent(*record, defaults);
        EXPECT_EQ(event.release, "tovalo@2.0+9") << context;
        EXPECT_EQ(event.message, "Fatal signal SIGILL") << context;
    }
}

// Found by fuzzing: a time beyond what the clock holds overflowed when converted, and user data
// nested deep enough (a damaged 1 MiB record can hold 500 000 levels) recursed the next start out
// of its stack. Both are damage: the time and the data are left out, the report still made.
TEST(CrashRecordTest, DamagedTimeAndUserDataAreLeftOut) {
    // 100 000 brackets open and then close, nested far deeper than user data may go. Only the
    // nested data is dropped: the record parses and the user id survives.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto record = CrashRecord::parse(
        "tovalo-crash-record 1\nsignal 11\ntime 99999999999999999\ncontext "
        "{\"release\":\"tovalo@1.0\",\"user\":{\"id\":\"u\",\"data\":{\"a\":" +
        deep + "}}}\n");
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->time);
    ErrorReportEvent defaults;
    // The fallback timestamp, used because the record's time was rejected as out of range.
    defaults.timestamp = WallTime(std::chrono::seconds(1767225600));

    const ErrorReportEvent event = crashReportEvent(*record, defaults);

    EXPECT_EQ(event.timestamp, defaults.timestamp);
    EXPECT_EQ(event.release, "tovalo@1.0");
    ASSERT_TRUE(event.user);
    EXPECT_EQ(event.user->userId, "u");
    EXPECT_TRUE(event.user->data.empty());
    // The clock holds times up to April 2262, in milliseconds 9223372036854.
    const auto latest =
        CrashRecord::parse("tovalo-crash-record 1\nsignal 11\ntime 9223372036854\n");
    ASSERT_TRUE(latest && latest->time);
    EXPECT_EQ(formatUtcIso8601(*latest->time), "2262-04-11T23:47:16.854Z");
    // One millisecond past the largest value accepted above: the record still parses, but it
    // carries no time.
    EXPECT_FALSE(
        CrashRecord::parse("tovalo-crash-record 1\nsignal 11\ntime 9223372036855\n")->time);
}

// A user id holding a newline must be escaped so the context stays one line, and the 20 000-byte
// data value must be shortened so the line stays under 10 000 bytes.
TEST(CrashRecordTest, ContextLineIsOneLineOfBoundedJson) {
    ReportUser user{
        "dev\n1", std::string("a@b.c"), std::nullopt, {{"long", std::string(20000, 'x')}}};
    const std::string line = crashContextLine("production", "tovalo@1.0+7", user);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_LT(line.size(), 10000u);
    const auto record =
        CrashRecord::parse("tovalo-crash-record 1\nsignal 11\ncontext " + line + "\nbacktrace\n");
    // An empty defaults event shows that the user, email and release come back from the line
    // alone, with the escaped newline restored in the id.
    const ErrorReportEvent event = crashReportEvent(*record, ErrorReportEvent{});
    ASSERT_TRUE(event.user);
    EXPECT_EQ(event.user->userId, "dev\n1");
    EXPECT_EQ(event.user->email, "a@b.c");
    EXPECT_EQ(event.release, "tovalo@1.0+7");
}

}  // namespace
}  // namespace tovalo
