// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// STAT, LIST and DELE as the session sends them and reads their replies,
// and commands on a connection the server has closed.

#include "pop3/Pop3Client.h"
#include "pop3/Pop3Fixture.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnok;

TEST_F(TPop3Fixture, MessageCountFromStat) {
    struct Row {
        std::string reply; // as sent, line end included
        int count;
        const char* error; // EConvertError message, or nullptr
    } rows[] = {
        {"+OK 2 320\r\n", 2, nullptr},
        {"+ok 2 320\r\n", 2, nullptr},
        {"+OK\r\n", 0, nullptr},
        {"+OK 0 0\r\n", 0, nullptr},
        {"\r\n\r\n   +OK 5 100   \r\n", 5, nullptr},
        {"+OK 2\r\n", 0, "'' is not a valid integer value"},
        {"+OK  2 320\r\n", 0, "'' is not a valid integer value"},
        {"+OK x 320\r\n", 0, "'x' is not a valid integer value"},
        // a count below zero once passed for an empty mailbox
        {"+OK -5 1000\r\n", 0, "'-5' is not a valid number of messages"},
        {"+OK -2147483648 0\r\n", 0, "'-2147483648' is not a valid number of messages"},
        {"+OK 2147483648 0\r\n", 0, "'2147483648' is not a valid integer value"},
        {"+OK -0 0\r\n", 0, nullptr},
    };
    for (const Row& r : rows) {
        if (&r != &rows[0])
            server.Accept();
        Login().Expect("STAT").Send(r.reply).Expect("QUIT");
    }
    server.Start();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reply);
        pop.OpenSession();
        if (r.error == nullptr) {
            EXPECT_EQ(pop.RetrieveMsgCount(), r.count);
        } else {
            try {
                pop.RetrieveMsgCount();
                ADD_FAILURE() << "no exception";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), r.error);
            }
        }
        pop.CloseSession();
    }
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(TPop3Fixture, MessageSizeFromList) {
    struct Row {
        int n;
        std::string reply;
        int size;
    } rows[] = {
        {3, "+OK 3 1200", 1200},      {3, "+OK 1200", 1200},     {3, "+OK", -1},
        {3, "+OK 3 1200 octets", -1}, {7, "+OK 7   1200", 1200}, {12, "+OK 12 big", -1},
    };
    Login();
    for (const Row& r : rows)
        server.Reply("LIST " + std::to_string(r.n), r.reply);
    server.Start();
    pop.OpenSession();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reply);
        EXPECT_EQ(pop.RetrieveMsgSize(r.n), r.size);
    }
    Finish();
}

// LIST without argument: every size it gives for a message of the mailbox,
// -1 for the rest; a refusal gives none.
TEST_F(TPop3Fixture, AllSizesFromOneList) {
    Login();
    server.Expect("LIST").Send("+OK 4 messages\r\n1 120\r\n3  7\r\n..x 5\r\n2 big\r\n5 9\r\n0 1\r\n"
                               "4\r\n.\r\n");
    server.Reply("LIST", "-ERR not now");
    server.Reply("LIST 1", "+OK 1 120"); // in step after both
    server.Start();
    pop.OpenSession();
    EXPECT_EQ(pop.RetrieveMsgSizes(4), (std::vector<int64_t>{120, -1, 7, -1}));
    EXPECT_EQ(pop.RetrieveMsgSizes(2), (std::vector<int64_t>{-1, -1}));
    EXPECT_EQ(pop.RetrieveMsgSize(1), 120);
    Finish();
}

// A size list that never ends is given up once it passes what the mailbox's
// count lets it take, and the connection is closed.
TEST_F(TPop3Fixture, EndlessSizeListClosesTheConnection) {
    Login();
    server.Expect("LIST").SendLine("+OK").Stream("1 100\r\n", 64u << 20);
    server.Start();
    pop.OpenSession();
    EXPECT_THROW((void)pop.RetrieveMsgSizes(3), EIdReadLimitExceeded);
    EXPECT_FALSE(pop.IsConnected());
    EXPECT_TRUE(server.WaitDone());
    EXPECT_TRUE(server.StreamCutOff());
}

TEST_F(TPop3Fixture, CommandsAfterTheServerHungUp) {
    Login().Close();
    server.Start();
    pop.OpenSession();
    ASSERT_TRUE(server.WaitDone());
    try {
        pop.RetrieveMsgCount();
        ADD_FAILURE() << "no exception";
    } catch (const EIdConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
    try {
        pop.RetrieveMsgSize(1);
        ADD_FAILURE() << "no exception";
    } catch (const EIdNotConnected& e) {
        EXPECT_EQ(e.Message(), "Not Connected");
    }
    // Nothing to say goodbye to: no QUIT, only the two events.
    events.clear();
    EXPECT_NO_THROW(pop.CloseSession());
    EXPECT_EQ(Statuses(), (std::vector<TIdStatus>{TIdStatus::hsDisconnecting, TIdStatus::hsDisconnected}));
}
