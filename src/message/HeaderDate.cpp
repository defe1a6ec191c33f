// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/HeaderDate.h"

#include "platform/StrUtils.h"

#include <cstdlib>

namespace varnok {

namespace {

// Takes the text up to `delim` off the front of s, dropping the delimiter;
// all of s when it does not occur.
std::string Fetch(std::string& s, std::string_view delim) {
    size_t at = s.find(delim);
    if (at == std::string::npos) {
        // The moved-from string is in an unspecified state, so it is cleared to leave s empty for
        // the caller.
        std::string token = std::move(s);
        s.clear();
        return token;
    }
    std::string token = s.substr(0, at);
    s.erase(0, at + delim.size());
    return token;
}

void DropLeadingBlanks(std::string& s) {
    // When s is all blanks, find_first_not_of gives npos; the clamp to size erases the whole
    // string.
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
}

bool IsDayName(std::string_view s) {
    static constexpr std::string_view days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    // Only the first three letters are compared, so "Monday," and "Mon," both count as day names.
    if (s.size() < 3)
        return false;
    std::string head = UpperCase(s.substr(0, 3));
    for (auto d : days)
        if (head == d)
            return true;
    return false;
}

// 1..12, or 0 when the token is no month name.
int MonthIndex(std::string_view token) {
    static constexpr std::string_view months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string upper = UpperCase(token);
    for (int i = 0; i < 12; ++i)
        if (upper == months[i])
            return i + 1;
    return 0;
}

} // namespace

TDateTime ParseInternetDate(std::string& s) {
    s = Trim(s);
    if (s.empty())
        return 0;

    if (IsDayName(s)) {
        Fetch(s, " ");
        DropLeadingBlanks(s);
    }

    // Day and month are separated by "-" ("5-Jan-2004") when a dash comes
    // before the first blank (or there is no blank), else by blanks.
    const size_t dash = s.find('-');
    const size_t blank = s.find(' ');
    // The delimiter is "-" only when a dash comes after position 0 and before the first blank.
    // "5-Jan-2004 10:00" has its dash at 1 and first blank at 10, so it uses "-". "5 Jan 2004" has
    // no dash, so it uses " ".
    const std::string_view delim = (dash == std::string::npos || dash == 0 || dash > blank) ? " " : "-";

    int day = 1, month = 0;
    // The first token is tested without being consumed, to pick between the month-first and
    // day-first orders.
    if (MonthIndex(std::string_view(s).substr(0, s.find(delim))) != 0) {
        month = MonthIndex(Fetch(s, delim));
        DropLeadingBlanks(s);
        day = StrToIntDef(Fetch(s, delim), 1);
        DropLeadingBlanks(s);
    } else {
        day = StrToIntDef(Fetch(s, delim), 1);
        DropLeadingBlanks(s);
        month = MonthIndex(Fetch(s, delim));
        DropLeadingBlanks(s);
    }

    std::string y = Fetch(s, " ");
    // Trace of "Jan  6 23:30:00 2004": after the day, s is "23:30:00 2004". y is "23:30:00", which
    // does not convert, so year falls back to 1900. The year is then read from "2004", and y is
    // put back as the time text.
    int year = StrToIntDef(y, 1900);
    if (year == 1900) {
        // "Jan  6 23:30:00 2004": the time came first, the year is the rest.
        year = StrToIntDef(s, 1900);
        s = std::move(y);
    }
    // Two-digit years: "04" becomes 2004 and "95" becomes 1995.
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;

    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        return 0;

    if (s.find(':') != std::string::npos) {
        // Missing fields default to 0: "10:30" gives hour 10, minute 30, second 0. The text left
        // in s after the time is the zone, which the caller reads.
        std::string t = Fetch(s, " ");
        const int hour = StrToIntDef(Fetch(t, ":"), 0);
        const int minute = StrToIntDef(Fetch(t, ":"), 0);
        const int second = StrToIntDef(Fetch(t, " "), 0);
        TDateTime time = 0;
        if (!TryEncodeTime(hour, minute, second, 0, time))
            return 0;
        result += time;
    }
    DropLeadingBlanks(s);
    return result;
}

TDateTime ParseZoneOffset(std::string_view zone) {
    // "+0130 (CET)" is cut to "+0130", giving 01 hours and 30 minutes. Text without a leading
    // sign, such as "GMT", gives 0.
    const std::string z = Trim(zone).substr(0, 5);
    if (z.empty() || (z[0] != '+' && z[0] != '-'))
        return 0;
    auto hours = TryStrToInt(std::string_view(z).substr(1, 2));
    // The start is clamped so that substr does not throw on a short zone such as "+01".
    auto minutes = TryStrToInt(std::string_view(z).substr(std::min<size_t>(3, z.size()), 2));
    TDateTime span = 0;
    if (!hours || !minutes || !TryEncodeTime(*hours, *minutes, 0, 0, span))
        return 0;
    return z[0] == '-' ? -span : span;
}

TDateTime LocalOffsetFromUtcAt(std::time_t at) {
    auto eastSeconds = LocalUtcOffsetSeconds(at);
    if (!eastSeconds)
        throw EIdFailedToRetreiveTimeZoneInfo();
    // The bias is counted in minutes west of Greenwich.
    const long bias = -*eastSeconds / 60;
    const long magnitude = std::labs(bias);
    const long hours = magnitude / 60, minutes = magnitude % 60;
    const TDateTime span = hours / HoursPerDay + minutes / MinsPerDay;
    return bias <= 0 ? span : -span;
}

TDateTime LocalOffsetFromUtc() {
    // This uses the offset in force now, not the one at the parsed date.
    return LocalOffsetFromUtcAt(std::time(nullptr));
}

TDateTime InternetDateToLocal(std::string_view text) {
    std::string rest(text);
    const TDateTime d = ParseInternetDate(rest);
    const TDateTime z = rest.size() >= 5 ? ParseZoneOffset(rest) : 0;
    // The zone is subtracted to reach UTC, then the local offset is added. For example, 12:00
    // +0200 becomes 10:00 UTC and then shifts to local time.
    return d - z + LocalOffsetFromUtc();
}

} // namespace varnok
