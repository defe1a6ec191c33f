// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A TOP or RETR reply has a time of its own as well as the time a read may
// wait: a server that sends one whole line a second restarts the read's limit
// with every line and once held a message for days. Time is the test's own:
// each limit fires at the millisecond it is due, without a real wait.

#include "message/Message.h"
#include "platform/Cp1251.h"
#include "platform/TcpLineConnection.h"
#include "pop3/Pop3Client.h"
#include "reception/PartDecoderRegistry.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace varnok {
namespace {

constexpr int kReadTimeoutMs = 5000;

struct TCase {
    const char* what;
    bool top;             // TOP 1 0, else RETR 1
    int64_t listedSize;   // what LIST gave; -1: nothing
    int replyTimeSeconds; // --reply-time; 0: the client's own figures
    int lineEveryMs;      // the server sends a line this often
    int64_t endsAtMs;     // when it sends "." (-1: never)
    int64_t failsAtMs;    // -1: the reply is read whole
    const char* error;    // UTF-8
};

TEST(ReplyTime, EndsADrippingReplyAtItsTime) {
    RegisterMessageDecoders();
    const TCase cases[] = {
        {"RETR of unknown size: ten minutes", false, -1, 0, 1000, -1, 600000,
         "Сервер не закончил ответ за 600 с."},
        {"RETR of a small message: a minute", false, 100, 0, 1000, -1, 60000,
         "Сервер не закончил ответ за 60 с."},
        {"RETR of 2 MB: at 16 KB a second", false, 2 << 20, 0, 1000, -1, 129000,
         "Сервер не закончил ответ за 129 с."},
        {"TOP of unknown size", true, -1, 0, 1000, -1, 600000, "Сервер не закончил ответ за 600 с."},
        {"TOP of a small message", true, 100, 0, 1000, -1, 60000, "Сервер не закончил ответ за 60 с."},
        {"--reply-time 5", false, -1, 5, 1000, -1, 5000, "Сервер не закончил ответ за 5 с."},
        {"--reply-time 5 is the least a large message has", false, 2 << 20, 5, 1000, -1, 129000,
         "Сервер не закончил ответ за 129 с."},
        {"a slow reply that ends in its time", false, -1, 0, 1000, 590000, -1, ""},
        {"a server that goes silent: the read's own limit", false, -1, 0, 1000000, -1, kReadTimeoutMs,
         "Сервер не ответил за 5 с."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTestClock clock;
        TLoopbackPeer peer;
        TIdPOP3 pop;
        pop.Host = "127.0.0.1";
        pop.Port = peer.Port();
        pop.WaitClock = &clock;
        pop.ReadTimeout = kReadTimeoutMs;
        if (c.replyTimeSeconds > 0)
            pop.ReplyTimeFloorMs = pop.UnsizedReplyTimeMs = c.replyTimeSeconds * 1000;
        pop.OpenTcp(-1);
        peer.Accept();
        // A header block that TOP ends at its empty line; RETR reads on.
        peer.Send(c.top ? "+OK\r\nFrom: a\r\n" : "+OK\r\nFrom: a\r\n\r\n");
        const int64_t horizon = c.endsAtMs >= 0 ? c.endsAtMs : 700000;
        for (int64_t at = c.lineEveryMs; at < horizon; at += c.lineEveryMs)
            clock.At(at, [&peer, c] { peer.Send(c.top ? "X-Drip: a\r\n" : "drip\r\n"); });
        if (c.endsAtMs >= 0)
            clock.At(c.endsAtMs, [&peer, c] { peer.Send(c.top ? "\r\n.\r\n" : ".\r\n"); });

        TIdMessage message;
        std::string error;
        try {
            if (c.top)
                pop.RetrieveMsgHeader(1, message, c.listedSize);
            else
                pop.RetrieveMsg(1, message, c.listedSize);
        } catch (const EIdReadTimeout& e) {
            error = Cp1251ToUtf8(e.Message());
        }
        EXPECT_EQ(error, c.error);
        if (c.failsAtMs >= 0) {
            EXPECT_EQ(clock.ElapsedMs(), c.failsAtMs);
            // What is left of the reply cannot be told from the next one.
            EXPECT_FALSE(pop.IsConnected());
        } else {
            EXPECT_EQ(clock.ElapsedMs(), c.endsAtMs);
            EXPECT_TRUE(pop.IsConnected());
        }
    }
}

} // namespace
} // namespace varnok
