/*
 * Both formatters split a WallTime into UTC calendar and clock fields through utcFields and print
 * them with snprintf. The ISO form keeps the milliseconds; the compact form drops them.
 */
#include "base/utc_time.h"

#include <chrono>
#include <cstdio>

namespace tovalo {

namespace {

struct UtcFields {
    int year;
    unsigned month;
    unsigned day;
    int hours;
    int minutes;
    int seconds;
    int milliseconds;
};

UtcFields utcFields(WallTime time) {
    namespace chrono = std::chrono;
    // Floored, so a time before 1970 still falls in the millisecond and day that contain it.
    const auto millis = chrono::floor<chrono::milliseconds>(time);
    // Flooring to days gives the UTC midnight, so the remainder millis - day always lies in [0,
    // 24h). For example, -3600000 ms floors to day -1, and the remainder of 82800000 ms reads as
    // 23:00:00.000 on 1969-12-31.
    const auto day = chrono::floor<chrono::days>(millis);
    const chrono::year_month_day date(day);
    const chrono::hh_mm_ss clock(millis - day);
    return {static_cast<int>(date.year()),
            static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day()),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count()),
            static_cast<int>(clock.subseconds().count())};
}

}  // namespace

std::string formatUtcIso8601(WallTime time) {
    const UtcFields f = utcFields(time);
    // 48 bytes leaves room even for a signed five-digit year, since %04d sets a minimum width, not
    // a limit.
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", f.year, f.month, f.day,
                  f.hours, f.minutes, f.seconds, f.milliseconds);
    return text;
}

std::string formatUtcCompact(WallTime time) {
    const UtcFields f = utcFields(time);
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", f.year, f.month, f.day, f.hours,
                  f.minutes, f.seconds);
    return text;
}

}  // namespace tovalo
