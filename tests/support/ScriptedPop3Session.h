// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// A POP3 client logged in to a scripted server: the greeting and the login
// as user "u" with password "p", after which the server refuses CAPA (one
// command at a time) or lists PIPELINING; the test scripts what follows.
//
//   TScriptedPop3Session s;
//   s.Login().Reply("STAT", "+OK 0 0").Reply("QUIT", "+OK");
//   s.Open();
//   ... s.pop ...
//   EXPECT_EQ(s.FinishAfterLogin(), (TLines{"STAT", "QUIT"}));

#include "pop3/Pop3Client.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace varnok {

struct TScriptedPop3Session {
    using TLines = std::vector<std::string>;
    // USER, PASS and CAPA: what the login sends.
    static constexpr size_t LoginCommands = 3;

    TScriptedPop3Server server;
    TIdPOP3 pop;

    explicit TScriptedPop3Session(int readTimeoutMs = 5000) {
        pop.Host = "127.0.0.1";
        pop.Port = server.Port();
        pop.Username = "u";
        pop.Password = "p";
        pop.ReadTimeout = readTimeoutMs;
    }

    // The greeting and a login after which CAPA is refused.
    TScriptedPop3Server& Login() { return server.SendLine("+OK ready").Login("u", "p"); }
    // The greeting and a login after which the server lists PIPELINING.
    TScriptedPop3Server& LoginPipelining() { return server.SendLine("+OK ready").LoginPipelining("u", "p"); }

    // Starts the script and logs in.
    void Open() {
        server.Start();
        pop.OpenSession();
    }

    // Ends the session and waits for the server; every command it got.
    TLines Finish(int waitMs = 5000) {
        pop.CloseSession();
        EXPECT_TRUE(server.WaitDone(waitMs));
        EXPECT_EQ(server.Mismatches(), TLines{});
        return server.Received();
    }
    // The same without the login's commands.
    TLines FinishAfterLogin(int waitMs = 5000) {
        TLines commands = Finish(waitMs);
        commands.erase(commands.begin(), commands.begin() + std::min(LoginCommands, commands.size()));
        return commands;
    }
};

} // namespace varnok
