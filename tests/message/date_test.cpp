// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/HeaderDate.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

using namespace varnok;

namespace {

// POSIX TZ strings put the sign opposite to the usual notation, so "-3" here means three hours
// east of UTC; the angle-bracketed part only names the zone.
constexpr const char* kMoscow = "<+03>-3"; // UTC+3 all year
// With this zone the local offset is 0, so the results show the bare UTC value.
constexpr const char* kUtc = "UTC0";

// Calendar fields of a TDateTime without milliseconds; tests compare them one by one.
struct Stamp {
    int y, mo, d, h, mi, s;
};

// DecodeDateTime also yields milliseconds, which are dropped here, so comparisons ignore fractions
// of a second.
Stamp Split(TDateTime dt) {
    Stamp st{};
    int ms = 0;
    DecodeDateTime(dt, st.y, st.mo, st.d, st.h, st.mi, st.s, ms);
    return st;
}

// One check per field makes a failure name the field that differs rather than show two unequal day
// counts.
void ExpectStamp(TDateTime dt, const Stamp& want) {
    Stamp got = Split(dt);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.mo, want.mo);
    EXPECT_EQ(got.d, want.d);
    EXPECT_EQ(got.h, want.h);
    EXPECT_EQ(got.mi, want.mi);
    EXPECT_EQ(got.s, want.s);
}

} // namespace

// Zone-less texts are read as UTC and then shifted: "Tue Jan 6 23:30:00 2004" gives 02:30 on 7 Jan
// in Moscow (+3) and 23:30 at UTC. With "-0500", 23:30 on the 6th becomes 04:30 UTC on the 7th and
// 07:30 in Moscow. Two-digit years 04 and 99 land in 2004 and 1999, but 79 lands in 2079. "29 Feb
// 2004 23:59:59 -0100" rolls over to 1 Mar.
TEST(InternetDate, ConvertsToLocalTime) {
    struct Row {
        const char* tz;
        const char* text;
        Stamp local;
    } rows[] = {
        {kMoscow, "Mon, 5 Jan 2004 10:00:00 +0300", {2004, 1, 5, 10, 0, 0}},
        {kMoscow, "Tue, 6 Jan 04 23:30:00 -0500", {2004, 1, 7, 7, 30, 0}},
        {kMoscow, "Tue Jan  6 23:30:00 2004", {2004, 1, 7, 2, 30, 0}},
        {kMoscow, "5-Jan-2004 10:00:00 GMT", {2004, 1, 5, 13, 0, 0}},
        {kMoscow, "mon, 05 jan 2004 10:00:00 +0530", {2004, 1, 5, 7, 30, 0}},
        {kMoscow, "Mon, 5 Jan 2004 10:00:00 +0300 (MSK)", {2004, 1, 5, 10, 0, 0}},
        {kMoscow, "Mon, 5 Jan 2004 10:00 +0300", {2004, 1, 5, 10, 0, 0}},
        {kMoscow, "Jan 5 2004 10:00:07 +0300", {2004, 1, 5, 10, 0, 7}},
        {kMoscow, "5 Jan 2004", {2004, 1, 5, 3, 0, 0}},
        {kMoscow, "5 Jan 99 10:00:00 +0000", {1999, 1, 5, 13, 0, 0}},
        {kMoscow, "5 Jan 79 10:00:00 +0000", {2079, 1, 5, 13, 0, 0}},
        {kMoscow, "29 Feb 2004 23:59:59 -0100", {2004, 3, 1, 3, 59, 59}},
        {kUtc, "Tue, 6 Jan 04 23:30:00 -0500", {2004, 1, 7, 4, 30, 0}},
        {kUtc, "Tue Jan  6 23:30:00 2004", {2004, 1, 6, 23, 30, 0}},
        {kUtc, "Thu, 01 Jan 2004 01:00:00 +0200", {2003, 12, 31, 23, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.tz) + " | " + r.text);
        // Each row sets its own zone, which is restored when the iteration ends, so one row's zone
        // does not reach the next.
        ScopedTimeZone zone(r.tz);
        ExpectStamp(InternetDateToLocal(r.text), r.local);
    }
}

// A date that cannot be read counts as 0: what is left is the local offset,
// which is 0 ("no date") only at UTC.
TEST(InternetDate, UnreadableDatesGiveTheLocalOffset) {
    // 0.125 is 3/24 of a day, the Moscow offset added to a parse result of 0. In the last row the
    // +0300 zone is subtracted before the time fails, so Moscow gets -3/24 + 3/24 = 0 and UTC gets
    // -0.125.
    struct Row {
        const char* text;
        double moscow, utc;
    } rows[] = {
        {"31 Feb 2004", 0.125, 0},
        {"", 0.125, 0},
        {"   ", 0.125, 0},
        {"garbage", 0.125, 0},
        {"5 Foo 2004 10:00:00 +0300", 0.125, 0},
        {"Mon, 5 Jan 2004 24:00:00", 0.125, 0},
        {"Mon, 5 Jan 10000 10:00:00", 0.125, 0},
        // The time fails after the zone was reached: the zone still counts.
        {"Mon, 5 Jan 2004 25:00:00 +0300", 0, -0.125},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        {
            // The inner block ends the Moscow zone before the UTC zone is set below.
            ScopedTimeZone zone(kMoscow);
            EXPECT_NEAR(InternetDateToLocal(r.text), r.moscow, 1e-9);
        }
        ScopedTimeZone zone(kUtc);
        EXPECT_NEAR(InternetDateToLocal(r.text), r.utc, 1e-9);
    }
}

// ParseInternetDate rewrites its argument to the trimmed text after the date and time. The value
// is a day count with the time as a fraction: 10:00 adds 10/24 to 37991, the count the parser
// gives for 5 Jan 2004. An impossible date returns 0 and leaves the text after the day, month and
// year.
TEST(InternetDate, ParseLeavesTheZone) {
    struct Row {
        const char* text;
        double date;
        const char* rest;
    } rows[] = {
        {"Mon, 5 Jan 2004 10:00:00 +0300 (MSK)", 37991 + 10 / 24.0, "+0300 (MSK)"},
        {"  Tue Jan  6 23:30:00 2004  ", 37992 + 23.5 / 24, ""},
        {"5-Jan-2004 10:00:00   GMT", 37991 + 10 / 24.0, "GMT"},
        {"5 Jan 2004", 37991, ""},
        {"31 Feb 2004 10:00:00 +0300", 0, "10:00:00 +0300"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        std::string s = r.text;
        EXPECT_NEAR(ParseInternetDate(s), r.date, 1e-9);
        EXPECT_EQ(s, r.rest);
    }
}

// A sign followed by four digits is read as days, so "+0530" gives 5.5/24. Leading blanks are
// skipped and trailing text is ignored. Names such as GMT or EST, "+03", out-of-range "+9900" or
// "+0260", and text without a sign all give 0.
TEST(InternetDate, ZoneOffsets) {
    struct Row {
        const char* zone;
        double days;
    } rows[] = {
        {"+0300", 3 / 24.0}, {"-0500", -5 / 24.0},
        {"+0530", 5.5 / 24}, {"  -0130xyz", -1.5 / 24},
        {"+0000", 0},        {"GMT", 0},
        {"EST", 0},          {"+03", 0},
        {"+9900", 0},        {"+0260", 0},
        {"+ab00", 0},        {"", 0},
        {"0300", 0},         {"+", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.zone);
        EXPECT_NEAR(ParseZoneOffset(r.zone), r.days, 1e-12);
    }
}

// Offsets are in days, with east positive: "<+0545>-5:45" gives 345/1440.
TEST(InternetDate, LocalOffsetFromTheSystemZone) {
    struct Row {
        const char* tz;
        double days;
    } rows[] = {
        {kUtc, 0},
        {kMoscow, 0.125},
        {"<-0530>5:30", -5.5 / 24},
        {"<+0545>-5:45", (5 * 60 + 45) / 1440.0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tz);
        ScopedTimeZone zone(r.tz);
        EXPECT_NEAR(LocalOffsetFromUtc(), r.days, 1e-12);
    }
    // The largest time_t lies outside what the local-time lookup handles, so the call must throw;
    // FAIL is reached only if it returns.
    try {
        (void)LocalOffsetFromUtcAt(std::numeric_limits<std::time_t>::max());
        FAIL() << "no exception";
    } catch (const EIdFailedToRetreiveTimeZoneInfo& e) {
        EXPECT_EQ(e.Message(), "Failed attempting to retrieve time zone information.");
    }
}

// Hostile input: huge, binary or broken texts never crash or hang, and give
// either a date or the local offset.
TEST(InternetDate, HostileTextsAreHarmless) {
    ScopedTimeZone zone(kUtc);
    // The fixed seed makes the noise the same on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    // Each byte keeps the low part of a random draw, so any byte value, NUL included, can occur.
    std::string noise(100000, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random());
    // The text with embedded NULs is built with an explicit length of 26, because the const char*
    // constructor would stop at the first NUL.
    const std::string texts[] = {
        noise,
        std::string(100000, '-'),
        std::string(100000, ':'),
        "5 Jan 2004 " + std::string(100000, ':'),
        "Mon, 5 Jan 2004 10:00:00 " + std::string(100000, '+'),
        std::string("5\0Jan\0 2004 10:00:00 +0300", 26),
        "Mon,",
        "-",
        "5-",
        "Jan",
        "1 Jan 1900 10:00:00",
        "99999999999 Jan 2004",
        "5 Jan -2147483648 10:00:00",
    };
    for (const auto& t : texts) {
        // Only the first 40 characters go into the trace, which keeps 100000-byte inputs out of
        // the failure output.
        SCOPED_TRACE(t.substr(0, 40));
        const TDateTime d = InternetDateToLocal(t);
        // ASSERT stops at the first bad text, so a single fault does not flood the log with every
        // later row.
        ASSERT_TRUE(std::isfinite(d));
        ASSERT_GE(d, -693594);
        ASSERT_LT(d, 2958466);
    }
}
