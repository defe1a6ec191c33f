// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "pop3/Pop3Client.h"
#include "reception/ReceptionTestSupport.h"
#include "support/ScriptedPop3Server.h"
#include "support/ScriptedPop3Session.h"

#include <gtest/gtest.h>

using namespace varnok;

namespace {

// Each test gets a fresh scripted server and client through one session. The two references below
// are bound in declaration order, so session must stay declared before them.
struct TRetrieveCommands : ::testing::Test {
    TScriptedPop3Session session;
    TScriptedPop3Server& server = session.server;
    TIdPOP3& pop = session.pop;
    // Filled by each retrieval; a test that retrieves twice clears it in between.
    TIdMessage msg;

    // Reception needs the message decoders registered before any line is turned into msg.
    TRetrieveCommands() { RegisterMessageDecoders(); }

    // Returns the session's server already scripted with the login, so a test chains its own
    // commands after it. The login's lines come first in what Finish returns, which puts a test's
    // first command at index 3.
    TScriptedPop3Server& Login() { return session.Login(); }
    void Open() { session.Open(); }
    std::vector<std::string> Finish() { return session.Finish(); }
};

} // namespace

TEST_F(TRetrieveCommands, RetrieveMsgHeaderReadsTopToTheEnd) {
    Login()
        .Reply("TOP 12 0", "+OK")
        .Send("Subject: twelve\r\nX-A: 1\r\n\r\nbody sent anyway\r\n.\r\n")
        .Reply("NOOP", "+OK");
    Open();
    // TOP with a count of 0 ends its headers at the empty line, but the reply is only over at the
    // lone ".".
    EXPECT_TRUE(pop.RetrieveMsgHeader(12, msg));
    // The body line the server sent despite the count 0 is read and dropped.
    EXPECT_EQ(msg.Headers().Lines(), (std::vector<std::string>{"Subject: twelve", "X-A: 1"}));
    EXPECT_EQ(msg.Subject(), "twelve");
    // NOOP gets "+OK" only if nothing of the TOP reply was left unread; a leftover body line would
    // be taken as its reply.
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk)
        << "the response was read to its end";
    const auto received = Finish();
    EXPECT_EQ(received[3], "TOP 12 0");
}

TEST_F(TRetrieveCommands, RetrieveMsgHeaderRaisesOnARefusal) {
    Login().Reply("TOP 7 0", "-ERR no such message").Reply("NOOP", "+OK");
    Open();
    try {
        pop.RetrieveMsgHeader(7, msg);
        FAIL() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, TIdPOP3::ReplyErr);
        // The text after "-ERR " is kept together with its line end.
        EXPECT_EQ(e.Message(), "no such message\r\n");
    }
    EXPECT_EQ(msg.Headers().Count(), 0);
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    Finish();
}

TEST_F(TRetrieveCommands, RetrieveMsgReadsHeaderAndBody) {
    Login()
        .Reply("RETR 12", "+OK 60 octets")
        .Send("Subject: whole\r\n\r\nfirst\r\n..\r\n.x\r\n.\r\n")
        .Reply("NOOP", "+OK");
    Open();
    EXPECT_TRUE(pop.RetrieveMsg(12, msg));
    EXPECT_EQ(msg.Headers().Lines(), std::vector<std::string>{"Subject: whole"});
    // Traced: the server's "..": loses its doubled dot and gives "."; ".x" had no doubled dot and
    // stays ".x"; the lone "." ends the reply and is no line of the body.
    EXPECT_EQ(msg.Body().Lines(), (std::vector<std::string>{"first", ".", ".x"}));
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    EXPECT_EQ(Finish()[3], "RETR 12");
}

// Takes what a message copy is handed.
class TCopiedLines : public TIdMessageCopy {
  public:
    std::vector<std::string> Lines;
    // emplace_back builds a std::string from the view, so the stored line outlives the view.
    void CopyLine(std::string_view line) noexcept override { Lines.emplace_back(line); }
};

// The copy gets RETR's message only (not TOP's lines, not the status line or
// the closing "."), every line as it was before the server doubled its dot,
// whatever reception keeps of it.
TEST_F(TRetrieveCommands, MessageCopyGetsRetrLinesWithoutTheServersDots) {
    Login()
        .Reply("TOP 1 0", "+OK")
        .Send("Subject: top\r\n\r\n.\r\n")
        .Reply("RETR 1", "+OK 80 octets")
        .Send("Subject: whole\r\n folded\r\n..dot header\r\n\r\nfirst\r\n..\r\n...x\r\n.\r\n")
        .Reply("NOOP", "+OK");
    Open();
    TCopiedLines copy;
    pop.SetMessageCopy(&copy);
    EXPECT_TRUE(pop.RetrieveMsgHeader(1, msg));
    // TOP's header lines were read with the copy attached, yet none reached it.
    EXPECT_EQ(copy.Lines, std::vector<std::string>{});
    msg.Clear();
    // Traced: "..dot header" reaches the copy as ".dot header" and "...x" as "..x", each with one
    // leading dot fewer, and the empty line between header and body is handed on too.
    EXPECT_TRUE(pop.RetrieveMsg(1, msg));
    // copy is a local while pop belongs to the fixture, so it is detached before copy goes out of
    // scope.
    pop.SetMessageCopy(nullptr);
    EXPECT_EQ(copy.Lines, (std::vector<std::string>{"Subject: whole", " folded", ".dot header", "", "first",
                                                    ".", "..x"}));
    // Reception keeps header lines with the server's dots (DotStuffing.h).
    EXPECT_EQ(msg.Headers().Lines(), (std::vector<std::string>{"Subject: whole", " folded", "..dot header"}));
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    Finish();
}

TEST_F(TRetrieveCommands, RetrieveMsgOfAHeaderOnlyMessageReadsNoBody) {
    // Were the body read, it would take the NOOP reply as a body line and wait.
    Login().Reply("RETR 3", "+OK").Send("Subject: no body\r\n.\r\n").Reply("NOOP", "+OK done");
    Open();
    EXPECT_TRUE(pop.RetrieveMsg(3, msg));
    EXPECT_EQ(msg.Headers().Lines(), std::vector<std::string>{"Subject: no body"});
    // The lone "." right after the header ends the reply before any body.
    EXPECT_EQ(msg.Body().Count(), 0);
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    // "done" shows NOOP's own reply reached SendCommand.
    EXPECT_EQ(pop.LastReply().Text[0], "done");
    Finish();
}

TEST_F(TRetrieveCommands, RetrieveMsgReportsARefusalAsFalse) {
    Login().Reply("RETR 9", "-ERR no such message").Reply("NOOP", "+OK");
    Open();
    // A line put in beforehand, to see what a refusal leaves of msg.
    msg.Body().Add("left by the caller");
    bool result = true;
    // Unlike RetrieveMsgHeader, RETR's "-ERR" comes back as false rather than as an exception.
    EXPECT_NO_THROW(result = pop.RetrieveMsg(9, msg));
    EXPECT_FALSE(result);
    EXPECT_EQ(msg.Body().Lines(), std::vector<std::string>{"left by the caller"});
    EXPECT_EQ(msg.Headers().Count(), 0);
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    Finish();
}

TEST_F(TRetrieveCommands, AnUnrecognizedReplyStillRaises) {
    // The status line starts with neither "+OK" nor "-ERR"; the script has no NOOP, since nothing
    // follows the failure.
    Login().Reply("RETR 1", "HELLO there");
    Open();
    try {
        pop.RetrieveMsg(1, msg);
        FAIL() << "no exception";
    } catch (const EIdException& e) {
        // Only the opening of the message is fixed, so the check is on its prefix.
        EXPECT_TRUE(e.Message().starts_with("Unrecognized POP3 Response Header:\n")) << e.Message();
    }
    Finish();
}
