// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Commands sent ahead of their replies (RFC 2449 PIPELINING) against a
// scripted server: when the client does it, that the replies are read in
// turn, and that every way of leaving replies behind (a dropped reply, a
// failure inside a window) leaves the next command its own reply.

#include "message/Message.h"
#include "pop3/Pop3Client.h"
#include "support/ScriptedPop3Server.h"
#include "support/ScriptedPop3Session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

class PipeliningTest : public ::testing::Test {
  protected:
    PipeliningTest() {
        pop_.OnStatus = [this](TIdStatus status, const std::string&) { statuses_.push_back(status); };
    }

    TScriptedPop3Server& LoggedIn() { return session_.LoginPipelining(); }

    void Open() {
        server_.Start();
        pop_.OpenSession();
        ASSERT_TRUE(pop_.Pipelining());
    }

    // NOOP answered with its own reply: the session is in step.
    void ExpectInStep() {
        EXPECT_EQ(pop_.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
        EXPECT_EQ(pop_.LastReply().Text.Lines(), TLines{"noop"});
    }

    // Ends the session; the commands after the login, QUIT included.
    TLines Finish() { return session_.FinishAfterLogin(); }

    TScriptedPop3Session session_;
    TScriptedPop3Server& server_ = session_.server;
    TIdPOP3& pop_ = session_.pop;
    std::vector<TIdStatus> statuses_;
};

TEST_F(PipeliningTest, CapaAfterTheLoginDecides) {
    struct TCase {
        const char* what;
        bool wanted; // PipelineWhenOffered
        std::function<void(TScriptedPop3Server&)> afterPass;
        bool pipelining;
        TLines received;
    };
    const TCase cases[] = {
        {"listed",
         true,
         [](TScriptedPop3Server& s) { s.CapaPipelining(); },
         true,
         {"USER u", "PASS p", "CAPA", "STAT", "QUIT"}},
        {"refused: one at a time, the session goes on",
         true,
         [](TScriptedPop3Server& s) { s.CapaRefused(); },
         false,
         {"USER u", "PASS p", "CAPA", "STAT", "QUIT"}},
        {"not listed",
         true,
         [](TScriptedPop3Server& s) { s.Expect("CAPA").Send("+OK\r\nTOP\r\nPIPELINING-NOT\r\n.\r\n"); },
         false,
         {"USER u", "PASS p", "CAPA", "STAT", "QUIT"}},
        {"tag in lower case",
         true,
         [](TScriptedPop3Server& s) { s.Expect("CAPA").Send("+OK\r\npipelining\r\n.\r\n"); },
         true,
         {"USER u", "PASS p", "CAPA", "STAT", "QUIT"}},
        {"not wanted: no CAPA",
         false,
         [](TScriptedPop3Server&) {},
         false,
         {"USER u", "PASS p", "STAT", "QUIT"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Session session;
        TScriptedPop3Server& server = session.server;
        TIdPOP3& pop = session.pop;
        server.SendLine("+OK ready").Reply("USER u", "+OK").Reply("PASS p", "+OK welcome");
        c.afterPass(server);
        server.Reply("STAT", "+OK 3 300");
        server.Start();
        pop.PipelineWhenOffered = c.wanted;

        pop.OpenSession();

        EXPECT_EQ(pop.Pipelining(), c.pipelining);
        EXPECT_EQ(pop.CanSendAhead(), c.pipelining);
        // The login's reply is still the last one.
        EXPECT_EQ(pop.LastReply().Text.Lines(), TLines{"welcome"});
        EXPECT_EQ(pop.RetrieveMsgCount(), 3);
        pop.CloseSession();
        EXPECT_FALSE(pop.Pipelining());
        ASSERT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
        EXPECT_EQ(server.Received(), c.received);
    }
}

TEST_F(PipeliningTest, CommandsSentAheadGoOutBeforeAnyReplyAndAreReadInTurn) {
    // The server answers only once every command has arrived: a client that
    // waited for each reply would wait for ever.
    LoggedIn()
        .Expect("TOP 1 0")
        .Expect("LIST 1")
        .Expect("RETR 2")
        .Expect("LIST 2")
        .Send("+OK\r\nSubject: one\r\n\r\n.\r\n")
        .Send("+OK 1 111\r\n")
        .Send("+OK\r\nSubject: two\r\n\r\nbody\r\n..dotted\r\n.\r\n")
        .Send("+OK 2 222\r\n")
        .Reply("NOOP", "+OK noop");
    Open();
    pop_.SendTopAhead(1);
    pop_.SendListAhead(1);
    pop_.SendRetrAhead(2);
    pop_.SendListAhead(2);
    EXPECT_EQ(pop_.RepliesPending(), 4u);

    TIdMessage message;
    EXPECT_TRUE(pop_.RetrieveMsgHeader(1, message));
    EXPECT_EQ(message.Headers().Lines(), TLines{"Subject: one"});
    EXPECT_EQ(pop_.RetrieveMsgSize(1), 111);
    message.Clear();
    EXPECT_TRUE(pop_.RetrieveMsg(2, message));
    EXPECT_EQ(message.Body().Lines(), (TLines{"body", ".dotted"}));
    EXPECT_EQ(pop_.RetrieveMsgSize(2), 222);
    EXPECT_EQ(pop_.RepliesPending(), 0u);
    ExpectInStep();
    EXPECT_EQ(Finish(), (TLines{"TOP 1 0", "LIST 1", "RETR 2", "LIST 2", "NOOP", "QUIT"}));
}

TEST_F(PipeliningTest, CountAndIdsGoOutTogether) {
    // The server answers only once both have arrived. A UIDL reply nobody
    // reads is dropped whole, its lines and all.
    LoggedIn()
        .Expect("STAT")
        .Expect("UIDL")
        .Send("+OK 2 300\r\n+OK\r\n1 a1\r\n2 b2\r\n.\r\n")
        .Expect("STAT")
        .Expect("UIDL")
        .Send("+OK 2 300\r\n+OK\r\n1 a1\r\n2 b2\r\n.\r\n")
        .Reply("NOOP", "+OK noop");
    Open();
    pop_.SendStatAhead();
    pop_.SendUidlAhead();
    EXPECT_EQ(pop_.RetrieveMsgCount(), 2);
    EXPECT_EQ(pop_.RetrieveUidls(2), (std::vector<std::string>{"a1", "b2"}));
    pop_.SendStatAhead();
    pop_.SendUidlAhead();
    EXPECT_EQ(pop_.RetrieveMsgCount(), 2);
    ExpectInStep();
    EXPECT_EQ(Finish(), (TLines{"STAT", "UIDL", "STAT", "UIDL", "NOOP", "QUIT"}));
}

TEST_F(PipeliningTest, TheWindowIsBounded) {
    LoggedIn();
    for (size_t n = 1; n <= TIdPOP3::MaxCommandsAhead; ++n)
        server_.Reply("LIST " + std::to_string(n), "+OK " + std::to_string(n) + " " + std::to_string(n * 10));
    server_.Reply("LIST 65", "+OK 65 650");
    Open();
    for (int n = 1; pop_.CanSendAhead(); ++n)
        pop_.SendListAhead(n);
    EXPECT_EQ(pop_.RepliesPending(), TIdPOP3::MaxCommandsAhead);
    // Past the window nothing goes ahead: the command goes out in its turn.
    pop_.SendListAhead(65);
    EXPECT_EQ(pop_.RepliesPending(), TIdPOP3::MaxCommandsAhead);
    for (size_t n = 1; n <= TIdPOP3::MaxCommandsAhead + 1; ++n)
        EXPECT_EQ(pop_.RetrieveMsgSize(static_cast<int>(n)), static_cast<int>(n * 10));
    Finish();
}

TEST_F(PipeliningTest, DroppedRepliesLeaveTheNextReplyInStep) {
    // Dropped whole: message lines, an over-long line, a dot-stuffed ".",
    // a refusal.
    const std::string longLine(20000, 'x');
    LoggedIn()
        .Expect("RETR 1")
        .Expect("RETR 2")
        .Expect("RETR 3")
        .Expect("LIST 3")
        .Send("+OK\r\nSubject: dropped\r\n\r\n" + longLine + "\r\n..\r\nmore\r\n.\r\n")
        .Send("-ERR no such message\r\n")
        .Send("+OK\r\nSubject: three\r\n\r\nbody 3\r\n.\r\n")
        .Send("+OK 3 333\r\n")
        .Reply("NOOP", "+OK noop");
    Open();
    for (int n = 1; n <= 3; ++n)
        pop_.SendRetrAhead(n);
    pop_.SendListAhead(3);

    pop_.DropReply();
    pop_.DropReply();
    EXPECT_EQ(pop_.RepliesPending(), 2u);
    TIdMessage message;
    EXPECT_TRUE(pop_.RetrieveMsg(3, message));
    EXPECT_EQ(message.Body().Lines(), TLines{"body 3"});
    EXPECT_EQ(pop_.RetrieveMsgSize(3), 333);
    ExpectInStep();
    EXPECT_EQ(Finish(), (TLines{"RETR 1", "RETR 2", "RETR 3", "LIST 3", "NOOP", "QUIT"}));
}

TEST_F(PipeliningTest, ACommandNotSentAheadWaitsForTheRepliesBeforeIt) {
    // RETR 1 is wanted after RETR 2 and 3 went ahead: their replies come
    // first and are dropped; RETR 1 goes out after them.
    LoggedIn()
        .Expect("RETR 2")
        .Expect("RETR 3")
        .Send("+OK\r\nSubject: two\r\n\r\n2\r\n.\r\n+OK\r\nSubject: three\r\n\r\n3\r\n.\r\n")
        .Expect("RETR 1")
        .Send("+OK\r\nSubject: one\r\n\r\n1\r\n.\r\n");
    Open();
    pop_.SendRetrAhead(2);
    pop_.SendRetrAhead(3);
    TIdMessage message;
    EXPECT_TRUE(pop_.RetrieveMsg(1, message));
    EXPECT_EQ(message.Body().Lines(), TLines{"1"});
    EXPECT_EQ(pop_.RepliesPending(), 0u);
    EXPECT_EQ(Finish(), (TLines{"RETR 2", "RETR 3", "RETR 1", "QUIT"}));
}

// A failure to drop a reply is the next command's: it would have met it
// had nothing been sent ahead.
TEST_F(PipeliningTest, AFailedDropIsReportedByTheNextCommand) {
    LoggedIn().Expect("RETR 1").Expect("RETR 2").Send("+OK\r\nSubject: cut\r\n").Close();
    Open();
    pop_.SendRetrAhead(1);
    pop_.SendRetrAhead(2);
    EXPECT_NO_THROW(pop_.DropReply());
    EXPECT_EQ(pop_.RepliesPending(), 0u);
    EXPECT_FALSE(pop_.CanSendAhead());
    TIdMessage message;
    try {
        pop_.RetrieveMsg(2, message);
        ADD_FAILURE() << "no exception";
    } catch (const EIdConnClosedGracefully& e) {
        EXPECT_EQ(e.Message(), "Connection Closed Gracefully.");
    }
    EXPECT_FALSE(pop_.IsConnected());
    pop_.CloseSession();
    ASSERT_TRUE(server_.WaitDone());
    EXPECT_EQ(server_.Received().back(), "RETR 2");
}

// What a failure inside a window leaves behind: read and dropped when the
// replies can still be told apart, the connection closed when not.
TEST_F(PipeliningTest, AFailureInsideAWindowDrainsOrCloses) {
    const std::string longLine(20000, 'h');
    struct TCase {
        const char* what;
        std::string firstReply; // to TOP 1 0, which fails
        bool closed;
    };
    const TCase cases[] = {
        {"refused TOP", "-ERR no such message\r\n", false},
        {"over-long header line, the rest of the response skipped",
         "+OK\r\nSubject: a\r\n" + longLine + "\r\nX-After: b\r\n.\r\n", false},
        {"header the message refuses, after its \".\"", "+OK\r\nFrom: <a@example.com> b@example.com\r\n.\r\n",
         false},
        {"status line neither +OK nor -ERR", "* OK\r\nSubject: a\r\n.\r\n", true},
        {"over-long status line", "+OK " + longLine + "\r\nSubject: a\r\n.\r\n", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Session session;
        TScriptedPop3Server& server = session.server;
        TIdPOP3& pop = session.pop;
        session.LoginPipelining();
        server.Expect("TOP 1 0").Expect("LIST 1").Expect("TOP 2 0").Expect("LIST 2");
        // One write: the client may have closed before a second.
        server.Send(c.firstReply + "+OK 1 11\r\n+OK\r\nSubject: two\r\n.\r\n+OK 2 22\r\n");
        if (!c.closed)
            server.Reply("NOOP", "+OK noop");
        server.Start();
        std::vector<TIdStatus> statuses;
        pop.OnStatus = [&](TIdStatus status, const std::string&) { statuses.push_back(status); };
        pop.OpenSession();
        for (int n = 1; n <= 2; ++n) {
            pop.SendTopAhead(n);
            pop.SendListAhead(n);
        }

        TIdMessage message;
        EXPECT_ANY_THROW(pop.RetrieveMsgHeader(1, message));
        statuses.clear();
        pop.DropPendingReplies();

        EXPECT_EQ(pop.RepliesPending(), 0u);
        if (c.closed) {
            EXPECT_FALSE(pop.IsConnected());
            EXPECT_EQ(statuses,
                      (std::vector<TIdStatus>{TIdStatus::hsDisconnecting, TIdStatus::hsDisconnected}));
        } else {
            EXPECT_EQ(statuses, std::vector<TIdStatus>{});
            EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
            EXPECT_EQ(pop.LastReply().Text.Lines(), TLines{"noop"});
        }
        pop.CloseSession();
        ASSERT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
        // Closed out of step: no QUIT either.
        const TLines expected = c.closed ? TLines{"TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2"}
                                         : TLines{"TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2", "NOOP", "QUIT"};
        const TLines received = server.Received();
        EXPECT_EQ(TLines(received.begin() + 3, received.end()), expected);
    }
}

// The next reply due is read after the rest of a response a failure broke
// off, also without DropPendingReplies.
TEST_F(PipeliningTest, TheReplyDueAfterABrokenResponseIsItsCommands) {
    const std::string longLine(20000, 'h');
    LoggedIn().Expect("TOP 1 0").Expect("LIST 1").Send("+OK\r\nSubject: a\r\n" + longLine +
                                                       "\r\nX-Left: b\r\n.\r\n+OK 1 111\r\n");
    Open();
    pop_.SendTopAhead(1);
    pop_.SendListAhead(1);
    TIdMessage message;
    EXPECT_THROW(pop_.RetrieveMsgHeader(1, message), EIdReadLnMaxLineLengthExceeded);
    EXPECT_EQ(pop_.RetrieveMsgSize(1), 111);
    EXPECT_EQ(Finish(), (TLines{"TOP 1 0", "LIST 1", "QUIT"}));
}

// A failure inside TOP's or RETR's reception with lines of the response
// still due, and nothing sent ahead: the reception reads the rest before it
// passes the failure on, so that the next command (NOOP here, QUIT at the
// end) gets its own reply. A rest that does not end within one ReadTimeout
// closes the connection instead.
TEST(BrokenResponseTest, TheRestIsReadBeforeTheFailureIsPassedOn) {
    const std::string longLine(20000, 'h');
    struct TCase {
        const char* name;
        bool pipelining;
        std::string command;
        std::function<void(TScriptedPop3Server&)> rest; // after the over-long line
        bool inStep;
    };
    const std::vector<TCase> cases = {
        {"TOP, one at a time", false, "TOP 1 0", [](TScriptedPop3Server& s) { s.Send("X-Left: b\r\n.\r\n"); },
         true},
        {"RETR, one at a time, the rest later", false, "RETR 1",
         [](TScriptedPop3Server& s) { s.Send("body\r\n").Delay(100).Send("..dot\r\nend\r\n.\r\n"); }, true},
        {"RETR, nothing sent ahead", true, "RETR 1", [](TScriptedPop3Server& s) { s.Send("body\r\n.\r\n"); },
         true},
        {"RETR, a rest without end", false, "RETR 1",
         [](TScriptedPop3Server& s) { s.Stream("more\r\n", size_t{1} << 20, 10); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPop3Session session(300);
        TScriptedPop3Server& server = c.pipelining ? session.LoginPipelining() : session.Login();
        server.Expect(c.command).Send("+OK\r\nSubject: a\r\n\r\n" + longLine + "\r\n");
        c.rest(server);
        if (c.inStep)
            server.Reply("NOOP", "+OK noop");
        session.Open();
        TIdMessage message;
        if (c.command == "TOP 1 0")
            EXPECT_THROW(session.pop.RetrieveMsgHeader(1, message), EIdReadLnMaxLineLengthExceeded);
        else
            EXPECT_THROW(session.pop.RetrieveMsg(1, message), EIdReadLnMaxLineLengthExceeded);
        session.pop.DropPendingReplies();
        EXPECT_EQ(session.pop.IsConnected(), c.inStep);
        if (c.inStep) {
            EXPECT_EQ(session.pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
            EXPECT_EQ(session.pop.LastReply().Text.Lines(), TLines{"noop"});
        }
        const TLines expected = c.inStep ? TLines{c.command, "NOOP", "QUIT"} : TLines{c.command};
        EXPECT_EQ(session.FinishAfterLogin(), expected);
    }
}

} // namespace
} // namespace varnok
