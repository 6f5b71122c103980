// The crash record the next start finds on disk, turned into a fatal error report: any text is
// refused or read, the report made from it serialises to one line of valid JSON that the
// upload path accepts, and the fields the record names come through.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "platform/linux/crash_record.h"
#include "platform/linux/error_report_envelope_json.h"
#include "platform/linux/error_report_event.h"
#include "platform/posix/value_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = tovalo::CrashRecord::parse(text);
    if (!record) {
        return 0;
    }
    tovalo::fuzz::check(record->signalNumber > 0 && record->signalNumber < 1024,
                        "a record names a signal");
    tovalo::fuzz::check(!record->signalName.empty(), "a record has a signal name");

    tovalo::ErrorReportEvent defaults;
    defaults.eventId = "0123456789abcdef0123456789abcdef";
    const tovalo::ErrorReportEvent event = tovalo::crashReportEvent(*record, defaults);
    tovalo::fuzz::check(event.level == tovalo::ReportLevel::fatal, "a crash is fatal");
    tovalo::fuzz::check(event.exception && event.exception->frames == record->frames,
                        "the backtrace comes through");

    const std::string stored = tovalo::serializeErrorReportEvent(event);
    tovalo::fuzz::check(stored.find('\n') == std::string::npos, "the report is one line");
    tovalo::fuzz::check(tovalo::isValidUtf8(stored), "the report is UTF-8");
    tovalo::fuzz::check(tovalo::parseJsonValue(stored, 64).has_value(), "the report is JSON");
    tovalo::fuzz::check(
        tovalo::makeErrorReportEnvelope(stored, "https://0123456789abcdef0123456789abcdef@h/1",
                                        tovalo::WallTime{})
            .has_value(),
        "the report can be sent");
    return 0;
}
