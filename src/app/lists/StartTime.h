// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// The start-time text that names the mail folder of a run.

#include <ctime>
#include <string>

namespace varnok {

// Short date, one blank, long time, in the given strftime formats; the blank
// and the time are left out when the time of day is exactly 00:00:00. The
// result is Windows-1251 (the formats' output is taken as UTF-8).
std::string FormatStartTime(const std::tm& localTime, const std::string& dateFormat,
                            const std::string& timeFormat);

// The same with the regional formats of the C library's LC_TIME locale
// (nl_langinfo D_FMT and T_FMT); main selects the user's locale once.
std::string StartTimeText(std::time_t when);

} // namespace varnok
