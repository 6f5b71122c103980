/*
 * Turns an ErrorReportEvent into one JSON text. The object is ordered, so keys are written in the
 * order they are inserted here. A single ErrorReportSanitizer, built from the caller's limits, is
 * passed through every helper, so all fields draw on one shared budget and fields added earlier
 * are served first. Each kind of field also has its own byte or count cap, defined by the
 * constants below.
 */
#include "platform/linux/error_report_event.h"

#include "base/utc_time.h"
#include "platform/posix/value_json.h"

namespace tovalo {

namespace {

using Json = nlohmann::ordered_json;

// Identifiers, names and tags are short by nature; the limits keep hostile ones short too.
constexpr std::size_t kMaxIdentifierBytes = 256;
constexpr std::size_t kMaxTagKeyBytes = 64;
constexpr std::size_t kMaxTagValueBytes = 256;
constexpr std::size_t kMaxTags = 64;
constexpr std::size_t kMaxFrames = 128;
constexpr std::size_t kMaxFrameBytes = 1024;

Json userJson(const ReportUser& user, ErrorReportSanitizer& sanitizer) {
    Json json = Json::object();
    json["id"] = sanitizer.text(user.userId, kMaxIdentifierBytes);
    if (user.email) {
        json["email"] = sanitizer.text(*user.email, kMaxIdentifierBytes);
    }
    if (user.username) {
        json["username"] = sanitizer.text(*user.username, kMaxIdentifierBytes);
    }
    if (!user.data.empty()) {
        json["data"] = valueToOrderedJson(sanitizer.map(user.data));
    }
    return json;
}

Json tagsJson(const ReportTags& tags, ErrorReportSanitizer& sanitizer) {
    Json json = Json::object();
    std::size_t count = 0;
    for (const auto& [key, value] : tags) {
        // The first 64 tags are kept. If two keys sanitize to the same text, for example two long
        // keys cut to the same 64-byte prefix, the later value overwrites the earlier one.
        if (count++ == kMaxTags) {
            break;
        }
        json[sanitizer.text(key, kMaxTagKeyBytes)] = sanitizer.text(value, kMaxTagValueBytes);
    }
    return json;
}

Json exceptionJson(const ErrorReportException& exception, ErrorReportSanitizer& sanitizer) {
    Json json = Json::object();
    json["type"] = sanitizer.text(exception.type, kMaxIdentifierBytes);
    // Unlike type, the value is passed without a byte cap, leaving it to the sanitizer's own
    // limits.
    json["value"] = sanitizer.text(exception.value);
    if (exception.code) {
        json["code"] = *exception.code;
    }
    json["handled"] = exception.handled;
    if (exception.mechanism) {
        json["mechanism"] = sanitizer.text(*exception.mechanism, kMaxIdentifierBytes);
    }
    if (!exception.frames.empty()) {
        Json frames = Json::array();
        for (const auto& frame : exception.frames) {
            // At most 128 frames are kept, taken in the order they are stored; the rest are
            // dropped.
            if (frames.size() == kMaxFrames) {
                break;
            }
            frames.push_back(sanitizer.text(frame, kMaxFrameBytes));
        }
        json["frames"] = std::move(frames);
    }
    return json;
}

}  // namespace

std::string serializeErrorReportEvent(const ErrorReportEvent& event,
                                      const ErrorReportSanitizer::Limits& limits) {
    ErrorReportSanitizer sanitizer(limits);
    Json json = Json::object();
    json["event_id"] = sanitizer.text(event.eventId, kMaxIdentifierBytes);
    // The timestamp is formatted directly and never passes through the sanitizer.
    json["timestamp"] = formatUtcIso8601(event.timestamp);
    json["level"] = reportLevelName(event.level);
    json["platform"] = "native";
    if (!event.environment.empty()) {
        json["environment"] = sanitizer.text(event.environment, kMaxIdentifierBytes);
    }
    if (!event.release.empty()) {
        json["release"] = sanitizer.text(event.release, kMaxIdentifierBytes);
    }
    // The message and the error come before the caller's data so that, when the budget runs
    // out, it is the data that gets cut.
    if (event.message) {
        json["message"] = sanitizer.text(*event.message);
    }
    if (event.exception) {
        json["exception"] = exceptionJson(*event.exception, sanitizer);
    }
    if (event.user) {
        json["user"] = userJson(*event.user, sanitizer);
    }
    // tags and extra are always present, even when empty, while contexts is written only when the
    // event has some.
    json["tags"] = tagsJson(event.tags, sanitizer);
    json["extra"] = valueToOrderedJson(sanitizer.map(event.extras));
    if (!event.contexts.empty()) {
        json["contexts"] = valueToOrderedJson(sanitizer.map(event.contexts));
    }
    // Everything is valid UTF-8 by now; `replace` only guards against a mistake here.
    return jsonText(json);
}

}  // namespace tovalo
