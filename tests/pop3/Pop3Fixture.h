// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A TIdPOP3 logged in to a scripted server, for the tests of its session,
// its replies and its commands: the lines the server received, and the
// connection's status events.

#include "pop3/Pop3Client.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace varnok {

using TEvents = std::vector<std::pair<TIdStatus, std::string>>;

struct TPop3Fixture : ::testing::Test {
    TScriptedPop3Server server;
    TIdPOP3 pop;
    TEvents events;

    TPop3Fixture() {
        pop.Host = "127.0.0.1";
        pop.Port = server.Port();
        pop.Username = "user";
        pop.Password = "s3cret";
        pop.ReadTimeout = 5000;
        pop.OnStatus = [this](TIdStatus s, const std::string& text) { events.emplace_back(s, text); };
    }

    TScriptedPop3Server& Login() {
        return server.SendLine("+OK POP3 ready")
            .Reply("USER user", "+OK")
            .Reply("PASS s3cret", "+OK logged in")
            .CapaRefused();
    }

    // Ends the session and returns every line the server received.
    std::vector<std::string> Finish() {
        pop.CloseSession();
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
        return server.Received();
    }

    std::vector<TIdStatus> Statuses() const {
        std::vector<TIdStatus> s;
        for (const auto& e : events)
            s.push_back(e.first);
        return s;
    }
};

} // namespace varnok
