// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The local time zone is read once per process and again only when asked:
// a TZ changed behind the program's back goes unseen until
// RefreshLocalTimeZone, while the offsets of the zone read keep following
// its daylight saving rules from moment to moment.

#include "platform/DateTime.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace varnok;

namespace {

// 15 January and 15 July 2026, 12:00 UTC.
constexpr std::time_t kWinter = 1768478400;
constexpr std::time_t kSummer = 1784116800;

} // namespace

TEST(TimeZone, ReadOnceThenOnlyWhenRefreshed) {
    // Zones written as rules, so that no zone file is needed.
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(LocalUtcOffsetSeconds(kWinter), 3600);
    EXPECT_EQ(LocalUtcOffsetSeconds(kSummer), 7200);

    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LocalUtcOffsetSeconds(kWinter), 3600) << "the zone was read again";
        EXPECT_EQ(LocalUtcOffsetSeconds(kSummer), 7200);
    }
    RefreshLocalTimeZone();
    EXPECT_EQ(LocalUtcOffsetSeconds(kWinter), -5 * 3600);
    EXPECT_EQ(LocalUtcOffsetSeconds(kSummer), -4 * 3600);
}

TEST(TimeZone, TheZoneOfAScopeAndTheOneBackAfterIt) {
    const long before = LocalUtcOffsetSeconds(kWinter).value_or(-1);
    {
        ScopedTimeZone moscow("MSK-3");
        EXPECT_EQ(LocalUtcOffsetSeconds(kWinter), 3 * 3600);
        {
            ScopedTimeZone kolkata("IST-5:30");
            EXPECT_EQ(LocalUtcOffsetSeconds(kSummer), 5 * 3600 + 1800);
        }
        EXPECT_EQ(LocalUtcOffsetSeconds(kSummer), 3 * 3600);
    }
    EXPECT_EQ(LocalUtcOffsetSeconds(kWinter), before);
}
