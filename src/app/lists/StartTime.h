// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The start-time text that names the mail folder of a run.

#include <ctime>
#include <string>

namespace varnok {

// Date, one blank, time, in the given strftime formats; the blank and the
// time are left out when the time of day is exactly 00:00:00. The result is
// Windows-1251 (the formats' output is taken as UTF-8).
std::string FormatStartTime(const std::tm& localTime, const std::string& dateFormat,
                            const std::string& timeFormat);

// The same as day.month.year and hours:minutes:seconds ("18.12.2026
// 14:05:09"), whatever the user's locale: mail folders sort and read alike
// on every machine.
std::string StartTimeText(std::time_t when);

} // namespace varnok
