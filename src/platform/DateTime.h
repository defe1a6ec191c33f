// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Date-time as the rest of the program counts it: days since 30 December 1899
// 00:00, the time of day being the fraction. 0 is that midnight and also
// stands for "no date". Values before 1899 count continuously backwards
// (-0.25 is 29 December 1899 18:00).

#include <ctime>
#include <optional>

namespace varnok {

using TDateTime = double;

inline constexpr double HoursPerDay = 24;
inline constexpr double MinsPerDay = 24 * 60;
inline constexpr double SecsPerDay = 24 * 60 * 60;
inline constexpr double MSecsPerDay = SecsPerDay * 1000;
// 1 January 1970 as a TDateTime.
inline constexpr TDateTime UnixDateDelta = 25569;

[[nodiscard]] bool IsLeapYear(int year);
// 0 for a month outside 1..12.
[[nodiscard]] int DaysInMonth(int year, int month);

// Years 1 to 9999; false for an impossible date (31 April, 29 February 2003).
[[nodiscard]] bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Hours 0-23, minutes and seconds 0-59, milliseconds 0-999.
[[nodiscard]] bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// As the Try forms, raising EConvertError for an impossible date or time.
[[nodiscard]] TDateTime EncodeDate(int year, int month, int day);
[[nodiscard]] TDateTime EncodeTime(int hour, int min, int sec, int msec);

// Split to the nearest millisecond; a value outside the years 1 to 9999 (or
// not finite) gives all zeros.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);

// Seconds east of Greenwich in force at `at` under the process's time zone
// (TZ, else the system's); empty when the system cannot tell. The zone is
// read once per process, on the first call.
[[nodiscard]] std::optional<long> LocalUtcOffsetSeconds(std::time_t at);
// Reads the time zone again (TZ and the zone files), for a process that
// changes TZ while it runs, as tests do.
void RefreshLocalTimeZone();

// The local time now.
[[nodiscard]] TDateTime Now();
// A count of seconds since 1 January 1970 as a date-time on the same clock.
[[nodiscard]] TDateTime UnixToDateTime(double seconds);

} // namespace varnok
