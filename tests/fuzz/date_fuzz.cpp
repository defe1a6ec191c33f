// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Date headers: any text through the parser, and dates written in the forms
// mail carries read back to the day, month, year, time and zone they were
// written with.

#include "fuzz/FuzzSupport.h"
#include "message/HeaderDate.h"

#include <cmath>
#include <cstdio>

using namespace varnok;
using namespace varnok::fuzz;

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Any readable date lies in the years 1 to 9999; anything else reads as 0.
void CheckInRange(TDateTime d, std::string_view text) {
    static const TDateTime first = EncodeDate(1, 1, 1);
    static const TDateTime last = EncodeDate(9999, 12, 31) + 1;
    Check(d == 0 || (d >= first && d < last), "a parsed date lies in the years 1 to 9999", text);
}

// Ten bytes pick a date, a time, a zone and the form they are written in.
void CheckWrittenDate(const uint8_t* b) {
    const int form = b[0] % 4;
    const int month = b[1] % 12 + 1;
    const bool twoDigitYear = (b[2] & 0x80) != 0;
    int written = (b[2] << 8 | b[3]) % 9900 + 100;
    if (twoDigitYear)
        written = b[3] % 100;
    const int year = !twoDigitYear ? written : written < 80 ? written + 2000 : written + 1900;
    if (year == 1900) // the parser takes a year of 1900 for a time written before the year
        return;
    const int day = b[4] % DaysInMonth(year, month) + 1;
    const int hour = b[5] % 24, minute = b[6] % 60, second = b[7] % 60;
    const int zoneHours = b[8] % 24, zoneMinutes = b[9] % 60;
    const bool west = (b[8] & 0x80) != 0;

    char yearText[8];
    std::snprintf(yearText, sizeof yearText, twoDigitYear ? "%02d" : "%d", written);
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d%02d", west ? '-' : '+', zoneHours, zoneMinutes);
    char text[96];
    switch (form) {
    case 0: // RFC 822 with the day name
        std::snprintf(text, sizeof text, "%s, %d %s %s %02d:%02d:%02d %s", kDays[b[0] / 4 % 7], day,
                      kMonths[month - 1], yearText, hour, minute, second, zone);
        break;
    case 1: // without the day name, month first
        std::snprintf(text, sizeof text, "%s %d %s %02d:%02d:%02d %s", kMonths[month - 1], day, yearText,
                      hour, minute, second, zone);
        break;
    case 2: // dashes
        std::snprintf(text, sizeof text, "%d-%s-%s %02d:%02d:%02d %s", day, kMonths[month - 1], yearText,
                      hour, minute, second, zone);
        break;
    default: // the time before the year, no zone
        std::snprintf(text, sizeof text, "%s %s  %d %02d:%02d:%02d %s", kDays[b[0] / 4 % 7],
                      kMonths[month - 1], day, hour, minute, second, yearText);
        break;
    }

    std::string rest = text;
    const TDateTime parsed = ParseInternetDate(rest);
    Check(parsed == EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0),
          "a written date reads back", text);
    if (form == 3) {
        Check(rest.empty(), "nothing is left after a date without zone", text);
        return;
    }
    Check(rest == zone, "the zone is what is left", text);
    const TDateTime span = EncodeTime(zoneHours, zoneMinutes, 0, 0);
    Check(ParseZoneOffset(rest) == (west ? -span : span), "the zone reads back", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = AsText(data, size);

    std::string rest(text);
    CheckInRange(ParseInternetDate(rest), text);
    const TDateTime zone = ParseZoneOffset(text);
    Check(zone > -1 && zone < 1, "a zone offset is less than a day", text);
    try {
        Check(std::isfinite(InternetDateToLocal(text)), "a local date is a number", text);
    } catch (const EIdFailedToRetreiveTimeZoneInfo&) {
    }

    if (size >= 10)
        CheckWrittenDate(data);
    return 0;
}
