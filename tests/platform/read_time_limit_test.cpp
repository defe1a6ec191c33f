// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// ReadLine's time limit counts the time without data: every receive starts it
// afresh, and lines already received are returned however long the caller
// took to ask for them.

#include "platform/TcpLineConnection.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace varnok;

namespace {

using TLines = std::vector<std::string>;

struct TCase {
    const char* what;
    std::function<void(TScriptedPop3Server&)> script;
    // The client pauses this long before reading the lines after the first.
    int pauseMs;
    TLines lines;  // read in order
    bool timesOut; // the read after them gives up
};

TEST(ReadLineTimeLimit, CountsOnlyTheTimeWithoutData) {
    const TCase cases[] = {
        {"a line trickled in over three limits, each piece within one",
         [](TScriptedPop3Server& s) {
             for (char c : std::string("slowly but steadily"))
                 s.Send(std::string(1, c)).Delay(60);
             s.Send("\r\n");
         },
         0,
         {"slowly but steadily"},
         false},
        {"lines received while the client was busy for longer than the limit",
         [](TScriptedPop3Server& s) { s.Send("one\r\ntwo\r\nthree\r\n"); },
         900,
         {"one", "two", "three"},
         false},
        {"a pause longer than the limit after a piece of a line",
         [](TScriptedPop3Server& s) { s.Send("first\r\nsec").Delay(1500).Send("ond\r\n"); },
         0,
         {"first"},
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Server server;
        c.script(server);
        server.Start();
        TIdTCPClient client;
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.ReadTimeout = 400;
        client.OpenTcp(-1);

        TLines read;
        read.push_back(client.ReadLine());
        // The pause is what the case is about: a client busy for longer than
        // the limit, while the data it will read has already come.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
        while (read.size() < c.lines.size())
            read.push_back(client.ReadLine());
        EXPECT_EQ(read, c.lines);
        if (c.timesOut) {
            EXPECT_THROW(client.ReadLine(), EIdReadTimeout);
            EXPECT_FALSE(client.IsConnected());
        } else {
            EXPECT_TRUE(client.IsConnected());
        }
        client.CloseTcp();
    }
}

} // namespace
