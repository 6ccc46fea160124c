/*
 * Formats a time point in the local time zone, either as an unpadded year-month-day date or as
 * hour:minute:second with two-digit minutes and seconds.
 */
#include "platform/DateTimeFormat.h"

#include <cstdio>
#include <ctime>

namespace zuzu::platform {
namespace {

std::tm LocalTm(std::chrono::system_clock::time_point t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // localtime_r fills this caller's own tm rather than a shared static one, so concurrent calls
    // do not overwrite each other's result.
    localtime_r(&tt, &tm);
    return tm;
}

} // namespace

std::string FixedDateTimeFormatter::ShortDate(std::chrono::system_clock::time_point t) const {
    std::tm tm = LocalTm(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d-%d-%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string FixedDateTimeFormatter::LongTime(std::chrono::system_clock::time_point t) const {
    std::tm tm = LocalTm(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

} // namespace zuzu::platform
