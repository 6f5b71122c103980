/*
 * Turns a stored crash record into a fatal error report. The record is text: a fixed first line,
 * then "key value" lines, then a line "backtrace" followed by one frame a line. CrashRecord::parse
 * reads it field by field: a damaged or unknown field is skipped, and only a wrong first line or a
 * missing signal number rejects the record. crashContextLine writes the JSON for the "context"
 * field and applyContext reads it back, so both must agree on the keys environment, release and
 * user.
 */
#include "platform/linux/crash_record.h"

#include <csignal>
#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "platform/linux/error_report_event.h"
#include "platform/posix/value_json.h"

namespace tovalo {

namespace {

using Json = nlohmann::json;

// User data is a flat map of facts; anything much deeper is damage.
constexpr int kMaxUserDataNesting = 16;
// The latest time the wall clock holds (it counts nanoseconds: April 2262). A later one is
// damage, and converting it would overflow.
constexpr auto kMaxTimeMillis = static_cast<std::uint64_t>(
    std::chrono::duration_cast<std::chrono::milliseconds>(WallTime::duration::max()).count());

// Splits off the first line of `text` (without its line break).
std::string_view takeLine(std::string_view& text) {
    // Without a line break the rest of `text` is the line and `text` is left empty; "a\nb" gives
    // "a" and leaves "b".
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// Empty text, text over 20 characters or any digit outside `base` gives nullopt. For base 16 a
// "0x" or "0X" prefix is dropped first.
std::optional<std::uint64_t> parseNumber(std::string_view text, int base) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = base == 16 ? hexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        // For example "ff" in base 16 gives 15 * 16 + 15 = 255.
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// A key that is missing or holds something other than a string gives nullopt; numbers are not
// converted.
std::optional<std::string> stringField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

void applyContext(const std::string& line, ErrorReportEvent& event) {
    // With exceptions off, malformed JSON parses to a value that is not an object, so a damaged
    // context leaves the event with its defaults.
    const Json context = Json::parse(line, nullptr, false);
    if (!context.is_object()) {
        return;
    }
    if (auto environment = stringField(context, "environment")) {
        event.environment = std::move(*environment);
    }
    if (auto release = stringField(context, "release")) {
        event.release = std::move(*release);
    }
    const auto user = context.find("user");
    // A user object replaces the default user whole; a missing id becomes the empty string.
    if (user != context.end() && user->is_object()) {
        ReportUser parsed;
        parsed.userId = stringField(*user, "id").value_or("");
        parsed.email = stringField(*user, "email");
        parsed.username = stringField(*user, "username");
        if (const auto data = user->find("data"); data != user->end() && data->is_object()) {
            // Bounded: a damaged record must not recurse the next start out of its stack.
            const auto value = valueFromJson(*data, kMaxUserDataNesting);
            // Data that does not convert to a map leaves the user's data empty.
            if (const auto* map = value ? value->asMap() : nullptr) {
                parsed.data = *map;
            }
        }
        event.user = std::move(parsed);
    }
}

std::string hexAddress(std::uint64_t address) {
    // Fixed width, so address 0x1000 is written "0x0000000000001000".
    return "0x" + hexNumber(address, 16);
}

}  // namespace

std::optional<CrashRecord> CrashRecord::parse(std::string_view text) {
    // A later duplicate key overwrites an earlier one; lines with no space and unknown keys are
    // ignored.
    if (takeLine(text) != kCrashRecordMagic) {
        return std::nullopt;
    }
    CrashRecord record;
    bool inBacktrace = false;
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        if (inBacktrace) {
            // After "backtrace" every non-empty line is a frame, even one that looks like a key.
            if (!line.empty()) {
                record.frames.emplace_back(line);
            }
            continue;
        }
        if (line == "backtrace") {
            inBacktrace = true;
            continue;
        }
        const auto space = line.find(' ');
        if (space == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, space);
        const std::string_view value = line.substr(space + 1);
        if (key == "signal") {
            const auto number = parseNumber(value, 10);
            // An out-of-range or unparsable value leaves the field unchanged instead of rejecting
            // the record.
            if (number && *number < 1024) {
                record.signalNumber = static_cast<int>(*number);
            }
        } else if (key == "name") {
            record.signalName = std::string(value);
        } else if (key == "code") {
            // "-11" parses 11 and stores -11; the bound of 2^20 keeps the conversion to int in
            // range.
            const bool negative = value.starts_with('-');
            const auto number = parseNumber(negative ? value.substr(1) : value, 10);
            if (number && *number < 1u << 20) {
                record.signalCode = static_cast<int>(*number) * (negative ? -1 : 1);
            }
        } else if (key == "address") {
            // An unparsable address is recorded as 0.
            record.faultAddress = parseNumber(value, 16).value_or(0);
        } else if (key == "time") {
            // "1500" becomes 1500 milliseconds after the epoch; a larger value than the clock
            // holds is dropped.
            if (const auto millis = parseNumber(value, 10); millis && *millis <= kMaxTimeMillis) {
                record.time = WallTime(std::chrono::duration_cast<WallTime::duration>(
                    std::chrono::milliseconds(static_cast<std::int64_t>(*millis))));
            }
        } else if (key == "context") {
            record.context = std::string(value);
        }
    }
    // The signal number is the one field a record cannot do without.
    if (record.signalNumber <= 0) {
        return std::nullopt;
    }
    if (record.signalName.empty()) {
        record.signalName = crashSignalName(record.signalNumber);
    }
    return record;
}

// Only these five signals have names here; others give nullptr.
const char* knownCrashSignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return nullptr;
    }
}

std::string crashSignalName(int signalNumber) {
    const char* known = knownCrashSignalName(signalNumber);
    // An unlisted number n becomes "SIG" and n, so 42 gives "SIG42".
    return known != nullptr ? known : "SIG" + std::to_string(signalNumber);
}

ErrorReportEvent crashReportEvent(const CrashRecord& record, const ErrorReportEvent& defaults) {
    // The defaults come first so the stored context can override them, while the record's time
    // replaces the timestamp only when it was read.
    ErrorReportEvent event = defaults;
    if (record.time) {
        event.timestamp = *record.time;
    }
    applyContext(record.context, event);
    event.level = ReportLevel::fatal;
    event.message = "Fatal signal " + record.signalName;
    ErrorReportException exception;
    exception.type = record.signalName;
    exception.value =
        "Fatal signal " + record.signalName + " at address " + hexAddress(record.faultAddress);
    exception.code = record.signalNumber;
    exception.handled = false;
    exception.mechanism = "signal";
    exception.frames = record.frames;
    event.exception = std::move(exception);
    // Tags and extras replace those of the defaults rather than merging with them.
    event.tags = {{"type", "crash"}};
    event.extras = {
        {"signal_number", record.signalNumber},
        {"signal_name", record.signalName},
        {"signal_code", record.signalCode},
        {"fault_address", hexAddress(record.faultAddress)},
    };
    return event;
}

// Only the three fields are set, and then only those keys are taken back from the serialised
// report.
std::string crashContextLine(const std::string& environment, const std::string& release,
                             const std::optional<ReportUser>& user) {
    // Serialised as a report would be, so the line is valid UTF-8 and bounded.
    ErrorReportEvent event;
    event.environment = environment;
    event.release = release;
    event.user = user;
    const Json serialized = Json::parse(serializeErrorReportEvent(event), nullptr, false);
    // If the serialised report does not parse as an object, the line is "{}"; the replace handler
    // puts substitutes for invalid UTF-8 instead of throwing.
    Json context = Json::object();
    for (const char* key : {"environment", "release", "user"}) {
        if (serialized.is_object() && serialized.contains(key)) {
            context[key] = serialized[key];
        }
    }
    // dump() escapes line breaks inside strings, so the context stays on one line.
    return context.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tovalo
