// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// ReadLine's time limit counts the time without data: every receive starts it
// afresh, and lines already received are returned however long the caller
// took to ask for them. Time is the test's own: the limit fires at the
// millisecond it is due, without a real wait.

#include "platform/TcpLineConnection.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace varnok;

namespace {

using TLines = std::vector<std::string>;

constexpr int kLimitMs = 400;

struct TCase {
    const char* what;
    // Schedules the server's sends on the clock.
    std::function<void(TTestClock&, TLoopbackPeer&)> script;
    // The client is busy this long before reading the lines after the first.
    int pauseMs;
    TLines lines; // read in order
    // When the read after them gives up (ms from the start); -1: it does not.
    int64_t timesOutAtMs;
};

TEST(ReadLineTimeLimit, CountsOnlyTheTimeWithoutData) {
    const TCase cases[] = {
        {"a line trickled in over three limits, each piece within one",
         [](TTestClock& clock, TLoopbackPeer& peer) {
             const std::string line = "slowly but steadily";
             for (size_t i = 0; i < line.size(); ++i)
                 clock.At(static_cast<int64_t>(i) * 60,
                          [&peer, c = line[i]] { peer.Send(std::string(1, c)); });
             clock.At(static_cast<int64_t>(line.size()) * 60, [&peer] { peer.Send("\r\n"); });
         },
         0,
         {"slowly but steadily"},
         -1},
        {"lines received while the client was busy for longer than the limit",
         [](TTestClock&, TLoopbackPeer& peer) { peer.Send("one\r\ntwo\r\nthree\r\n"); },
         900,
         {"one", "two", "three"},
         -1},
        {"a pause longer than the limit after a piece of a line",
         [](TTestClock& clock, TLoopbackPeer& peer) {
             peer.Send("first\r\nsec");
             clock.At(1500, [&peer] { peer.Send("ond\r\n"); });
         },
         0,
         {"first"},
         kLimitMs},
        {"the limit starts afresh after the last byte, not at the read's start",
         [](TTestClock& clock, TLoopbackPeer& peer) {
             peer.Send("first\r\n");
             clock.At(300, [&peer] { peer.Send("sec"); });
             clock.At(1500, [&peer] { peer.Send("ond\r\n"); });
         },
         0,
         {"first"},
         300 + kLimitMs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TLoopbackPeer peer;
        TIdTCPClient client;
        client.Host = "127.0.0.1";
        client.Port = peer.Port();
        client.ReadTimeout = kLimitMs;
        client.OpenTcp(-1);
        peer.Accept();
        TTestClock clock;
        client.WaitClock = &clock;
        c.script(clock, peer);

        TLines read;
        read.push_back(client.ReadLine());
        // A client busy for longer than the limit, while the data it will
        // read has already come.
        clock.Advance(c.pauseMs);
        while (read.size() < c.lines.size())
            read.push_back(client.ReadLine());
        EXPECT_EQ(read, c.lines);
        if (c.timesOutAtMs >= 0) {
            EXPECT_THROW(client.ReadLine(), EIdReadTimeout);
            EXPECT_EQ(clock.ElapsedMs(), c.timesOutAtMs);
            EXPECT_FALSE(client.IsConnected());
        } else {
            EXPECT_TRUE(client.IsConnected());
        }
        client.CloseTcp();
    }
}

} // namespace
