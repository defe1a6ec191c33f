// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The anti-freeze while data flows: a receive services the windows only once
// DataIdleTimeOut has passed on its clock since they last were, whether that
// last time was a receive's or a wait slice's.

#include "platform/IdleHook.h"

#include <gtest/gtest.h>

#include <chrono>

namespace varnok {
namespace {

using namespace std::chrono_literals;

class AntiFreezeDataTest : public ::testing::Test {
  protected:
    AntiFreezeDataTest() {
        antiFreeze_.Now = [this] { return now_; };
        antiFreeze_.DataIdleTimeOut = 100;
    }

    TIdAntiFreeze::TClock::time_point now_ = TIdAntiFreeze::TClock::time_point() + 1h;
    int calls_ = 0;
    TIdAntiFreeze antiFreeze_{[this] { ++calls_; }};
};

TEST_F(AntiFreezeDataTest, ReceivesServiceOncePerInterval) {
    antiFreeze_.DataArrived();
    EXPECT_EQ(calls_, 1) << "the first receive finds the windows not serviced yet";
    // Receives every 30 ms for a second: at 120, 240, ... 960 ms.
    for (int i = 1; i <= 33; ++i) {
        now_ += 30ms;
        antiFreeze_.DataArrived();
    }
    EXPECT_EQ(calls_, 9);

    // A wait slice's service starts the interval afresh.
    now_ += 99ms;
    antiFreeze_.DoProcess();
    EXPECT_EQ(calls_, 10);
    now_ += 99ms;
    antiFreeze_.DataArrived();
    EXPECT_EQ(calls_, 10);
    now_ += 1ms;
    antiFreeze_.DataArrived();
    EXPECT_EQ(calls_, 11);
}

TEST_F(AntiFreezeDataTest, IntervalAndActiveAreHonoured) {
    struct {
        int interval;
        bool active;
        int calls; // after receives at 0, 50, 100, ... 500 ms
    } cases[] = {
        {100, true, 6}, {50, true, 11}, {0, true, 11}, {250, true, 3}, {100, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        calls_ = 0;
        antiFreeze_.DataIdleTimeOut = c.interval;
        antiFreeze_.Active = c.active;
        now_ += 1h;
        for (int i = 0; i <= 10; ++i) {
            antiFreeze_.DataArrived();
            now_ += 50ms;
        }
        EXPECT_EQ(calls_, c.calls);
    }
}

} // namespace
} // namespace varnok
