// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

using namespace varnok;

// Day 0 is 30 December 1899 and earlier dates count negative. 1900 is not a leap year here: 1
// January is day 2, and 31 January days plus 28 February days put 1 March at 2 + 59 = 61, while 29
// February 1900 is refused. Years outside 1 to 9999 are refused too.
TEST(DateTime, EncodeDateCountsDaysFrom30December1899) {
    struct Row {
        int y, m, d;
        bool valid;
        double serial;
    } rows[] = {
        {1899, 12, 30, true, 0},    {1899, 12, 31, true, 1},   {1900, 1, 1, true, 2},
        {1900, 3, 1, true, 61},     {1970, 1, 1, true, 25569}, {2000, 1, 1, true, 36526},
        {2000, 2, 29, true, 36585}, {2004, 1, 5, true, 37991}, {9999, 12, 31, true, 2958465},
        {1, 1, 1, true, -693593},   {1899, 12, 29, true, -1},  {1900, 2, 29, false, 0},
        {2100, 2, 29, false, 0},    {2003, 2, 29, false, 0},   {2004, 2, 31, false, 0},
        {2004, 4, 31, false, 0},    {2004, 0, 1, false, 0},    {2004, 13, 1, false, 0},
        {2004, 1, 0, false, 0},     {0, 1, 1, false, 0},       {10000, 1, 1, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.y) + "-" + std::to_string(r.m) + "-" + std::to_string(r.d));
        // Starts non-zero so that a success that left dt unwritten fails the row whose serial is
        // 0.
        TDateTime dt = 12345;
        ASSERT_EQ(TryEncodeDate(r.y, r.m, r.d, dt), r.valid);
        if (!r.valid) {
            EXPECT_THROW((void)EncodeDate(r.y, r.m, r.d), EConvertError);
            continue;
        }
        EXPECT_EQ(dt, r.serial);
        int y, m, d;
        // Every valid date must decode back to the same year, month and day.
        DecodeDate(dt, y, m, d);
        EXPECT_EQ(y, r.y);
        EXPECT_EQ(m, r.m);
        EXPECT_EQ(d, r.d);
    }
}

// The time is milliseconds over 86400000, so 6:00 is 21600000 / 86400000 = 0.25; hours run 0 to
// 23, minutes and seconds 0 to 59, milliseconds 0 to 999.
TEST(DateTime, EncodeTimeIsTheFractionOfADay) {
    struct Row {
        int h, mi, s, ms;
        bool valid;
        double fraction;
    } rows[] = {
        {0, 0, 0, 0, true, 0},
        {6, 0, 0, 0, true, 0.25},
        {12, 0, 0, 0, true, 0.5},
        {18, 0, 0, 0, true, 0.75},
        {0, 0, 0, 1, true, 1 / 86400000.0},
        {23, 59, 59, 999, true, 86399999 / 86400000.0},
        {24, 0, 0, 0, false, 0},
        {10, 60, 0, 0, false, 0},
        {10, 0, 60, 0, false, 0},
        {10, 0, 0, 1000, false, 0},
        {-1, 0, 0, 0, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.h) + ":" + std::to_string(r.mi) + ":" + std::to_string(r.s));
        TDateTime t = 0;
        ASSERT_EQ(TryEncodeTime(r.h, r.mi, r.s, r.ms, t), r.valid);
        if (!r.valid) {
            EXPECT_THROW((void)EncodeTime(r.h, r.mi, r.s, r.ms), EConvertError);
            continue;
        }
        // The fractions are not exact in binary, so the comparison allows a few units in the last
        // place.
        EXPECT_DOUBLE_EQ(t, r.fraction);
    }
}

TEST(DateTime, DecodeRoundsToTheMillisecondAcrossTheDay) {
    // Every hour and a spread of dates: decode gives back what was encoded.
    for (int day = 1; day <= 28; day += 9)
        for (int h = 0; h < 24; ++h) {
            // Days 1, 10, 19 and 28 give months 2, 11, 8 and 5, and day 28 exists in each;
            // h:59:59.999 is the last millisecond of each hour, where a rounding slip would show.
            TDateTime dt = EncodeDate(2004, 1 + day % 12, day) + EncodeTime(h, 59, 59, 999);
            int y, mo, d, hh, mi, s, ms;
            DecodeDateTime(dt, y, mo, d, hh, mi, s, ms);
            ASSERT_EQ(y, 2004);
            ASSERT_EQ(mo, 1 + day % 12);
            ASSERT_EQ(d, day);
            ASSERT_EQ(hh, h);
            ASSERT_EQ(mi, 59);
            ASSERT_EQ(s, 59);
            ASSERT_EQ(ms, 999);
        }
    struct Row {
        const char* what;
        double value;
        int y, mo, d, h, mi, s;
    } rows[] = {
        {"just below midnight rounds up", EncodeDate(2004, 1, 6) - 1e-10, 2004, 1, 6, 0, 0, 0},
        {"before the epoch counts backwards", -0.25, 1899, 12, 29, 18, 0, 0},
        {"ten and a half", 37991.4375, 2004, 1, 5, 10, 30, 0},
        {"not finite", std::nan(""), 0, 0, 0, 0, 0, 0},
        {"after 9999", 1e12, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        int y, mo, d, hh, mi, s, ms;
        DecodeDateTime(r.value, y, mo, d, hh, mi, s, ms);
        EXPECT_EQ(y, r.y);
        EXPECT_EQ(mo, r.mo);
        EXPECT_EQ(d, r.d);
        EXPECT_EQ(hh, r.h);
        EXPECT_EQ(mi, r.mi);
        EXPECT_EQ(s, r.s);
        EXPECT_EQ(ms, 0);
    }
}

TEST(DateTime, LocalOffsetFollowsTheTimeZone) {
    // 15 January and 15 July 2004, 12:00 UTC.
    const std::time_t winter = 1074168000, summer = 1089892800;
    struct Row {
        const char* tz;
        long winter, summer;
    } rows[] = {
        {"UTC0", 0, 0},
        {"<+03>-3", 3 * 3600, 3 * 3600},
        {"<-0530>5:30", -(5 * 3600 + 1800), -(5 * 3600 + 1800)},
        {"EST5EDT,M3.2.0,M11.1.0", -5 * 3600, -4 * 3600},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tz);
        ScopedTimeZone zone(r.tz);
        EXPECT_EQ(LocalUtcOffsetSeconds(winter), r.winter);
        EXPECT_EQ(LocalUtcOffsetSeconds(summer), r.summer);
    }
    // A moment the calendar cannot hold: the system cannot tell the offset.
    EXPECT_EQ(LocalUtcOffsetSeconds(std::numeric_limits<std::time_t>::max()), std::nullopt);
}

TEST(DateTime, NowIsTheLocalTime) {
    // No zone shift is applied: 1073296800 s is 12422 days (25569 + 12422 = 37991, 5 January 2004)
    // plus 36000 s, which is 10:00.
    EXPECT_EQ(UnixToDateTime(0), EncodeDate(1970, 1, 1));
    EXPECT_EQ(UnixToDateTime(1073296800), EncodeDate(2004, 1, 5) + EncodeTime(10, 0, 0, 0));
    for (const char* tz : {"UTC0", "<+03>-3"}) {
        SCOPED_TRACE(tz);
        ScopedTimeZone zone(tz);
        const double before = static_cast<double>(std::time(nullptr));
        const TDateTime now = Now();
        // time() drops the fraction of a second while Now() may keep it, so the upper bound is one
        // second past the second read.
        const double after = static_cast<double>(std::time(nullptr)) + 1;
        // Now() carries the local offset, 3 h or 0.125 day for the second zone.
        const double offsetDays = (std::string(tz) == "UTC0" ? 0 : 3 * 3600) / SecsPerDay;
        EXPECT_GE(now, UnixToDateTime(before) + offsetDays);
        EXPECT_LE(now, UnixToDateTime(after) + offsetDays);
    }
}
