// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/DateTime.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

namespace varnok {

namespace {

// Days from 1 January 1970 to a proleptic Gregorian date, by counting whole
// 400-year eras from 1 March 0000 so that the leap day ends a year.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;                                  // 0..399
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1; // 0..365
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;          // 0..146096
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400 + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

// 1 January 0001 and 1 January 10000 as date-times.
constexpr double MinDateTime = -693593;
constexpr double EndDateTime = 2958466;

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = static_cast<double>(DaysFromCivil(year, month, day)) + UnixDateDelta;
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    result = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid date: year " + std::to_string(year) + ", month " +
                            std::to_string(month) + ", day " + std::to_string(day));
    return result;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError("Invalid time: " + std::to_string(hour) + ":" + std::to_string(min) + ":" +
                            std::to_string(sec) + "." + std::to_string(msec));
    return result;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec) {
    year = month = day = hour = min = sec = msec = 0;
    if (!std::isfinite(value) || value < MinDateTime || value >= EndDateTime)
        return;
    // Rounding the whole value once keeps 23:59:59.9999 from decoding as a
    // time of the previous day and a date of the next.
    const auto totalMs = static_cast<int64_t>(std::llround(value * MSecsPerDay));
    const auto msPerDay = static_cast<int64_t>(MSecsPerDay);
    int64_t days = totalMs / msPerDay;
    int64_t msOfDay = totalMs % msPerDay;
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --days;
    }
    CivilFromDays(days - static_cast<int64_t>(UnixDateDelta), year, month, day);
    hour = static_cast<int>(msOfDay / 3600000);
    min = static_cast<int>(msOfDay / 60000 % 60);
    sec = static_cast<int>(msOfDay / 1000 % 60);
    msec = static_cast<int>(msOfDay % 1000);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    int hour, min, sec, msec;
    DecodeDateTime(value, year, month, day, hour, min, sec, msec);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    int year, month, day;
    DecodeDateTime(value, year, month, day, hour, min, sec, msec);
}

namespace {

std::once_flag zoneRead;

} // namespace

void RefreshLocalTimeZone() {
    tzset();
}

std::optional<long> LocalUtcOffsetSeconds(std::time_t at) {
    // The zone (TZ, or the system's zone file) is read on the first use, not
    // for every date: tzset looks at the zone file each time it is called,
    // and the listing converts a date for every message. localtime_r works
    // from what was read.
    std::call_once(zoneRead, RefreshLocalTimeZone);
    std::tm local{};
    if (localtime_r(&at, &local) == nullptr)
        return std::nullopt;
    return local.tm_gmtoff;
}

TDateTime UnixToDateTime(double seconds) {
    return UnixDateDelta + seconds / SecsPerDay;
}

TDateTime Now() {
    std::timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long offset = LocalUtcOffsetSeconds(ts.tv_sec).value_or(0);
    return UnixToDateTime(static_cast<double>(ts.tv_sec + offset) + ts.tv_nsec / 1e9);
}

} // namespace varnok
