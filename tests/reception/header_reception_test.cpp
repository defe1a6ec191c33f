// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/MessageClient.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

using namespace varnok;

namespace {

// A client connected to a scripted server that sends `raw` (every CR and LF
// as given), then "NEXT\r\n" or a close, so a test sees where the header
// reading stopped.
struct TScriptedLines {
    // The server is declared before the client, so it is constructed first and destroyed last,
    // after the client has closed its connection.
    TScriptedPop3Server server;
    TIdMessageClient client;

    explicit TScriptedLines(const std::string& raw, bool closeAfter = false) {
        // The whole script is queued before Start, so the client meets exactly `raw` and then
        // either "NEXT" or the end of the connection.
        server.Send(raw);
        if (closeAfter)
            server.Close();
        else
            server.Send("NEXT\r\n");
        server.Start();
        client.Host = "127.0.0.1";
        client.Port = server.Port();
        client.ReadTimeout = 5000;
        client.OpenTcp(-1);
    }
    // The client is closed before the wait, so the server's script can finish before WaitDone
    // checks it.
    ~TScriptedLines() {
        client.CloseTcp();
        EXPECT_TRUE(server.WaitDone());
    }
};

} // namespace

// `result` is what ReceiveMsgHeader returns: "." when a lone dot line stopped it, "" when a blank
// line did. `nextLine` shows which line came next and was left unread.
TEST(HeaderReception, StopsAtItsTerminatorAndKeepsLinesAsReceived) {
    const struct {
        const char* name;
        const char* terminator;
        std::string raw;
        std::vector<std::string> headers;
        const char* result;
        const char* nextLine;
        const char* subject; // as ApplyHeaders found it
    } cases[] = {
        {"TOP with body lines",
         ".",
         "From: a@example.org\r\nSubject: top\r\n\r\nbody 1\r\n\r\n\r\nbody 2\r\n.\r\n",
         {"From: a@example.org", "Subject: top", "body 1", "body 2"},
         ".",
         "NEXT",
         "top"},
        {"RETR header ended by the end of the message",
         "",
         "From: a@example.org\r\nSubject: only header\r\n.\r\n",
         {"From: a@example.org", "Subject: only header"},
         ".",
         "NEXT",
         "only header"},
        {"RETR response beginning with the blank line",
         "",
         "\r\nSubject: in the body\r\n.\r\n",
         {},
         "",
         "Subject: in the body",
         ""},
        {"a line of blanks is a header line",
         "",
         "Subject: s\r\n   \r\nX-A: 1\r\n\r\nbody\r\n",
         {"Subject: s", "   ", "X-A: 1"},
         "",
         "body",
         "s"},
        {"leading dots kept",
         "",
         "..Odd: 1\r\n.\r\nSubject: dots\r\n",
         {"..Odd: 1"},
         ".",
         "Subject: dots",
         ""},
        {"continuation kept with its tab",
         "",
         "Subject: first\r\n\tsecond\r\n\r\n",
         {"Subject: first", "\tsecond"},
         "",
         "NEXT",
         "first second"},
        {"blanks and a lone CR inside a line kept, LF alone ends a line",
         "",
         "Subject:  padded  \nX-B: a\rb\r\n\n",
         {"Subject:  padded  ", "X-B: a\rb"},
         "",
         "NEXT",
         "padded"},
        {"TOP: a \".\" with a trailing blank does not end the block",
         ".",
         "Subject: t\r\n. \r\n.\r\n",
         {"Subject: t", ". "},
         ".",
         "NEXT",
         "t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh server and connection, so input one case leaves unread never
        // reaches the next.
        TScriptedLines peer(c.raw);
        TIdMessageClient& cl = peer.client;
        TIdMessage m;
        // The subject starts as "stale", so an expected "" proves that ApplyHeaders ran and
        // cleared it.
        m.SetSubject("stale");
        // Trace of the first case: with terminator ".", the blank lines are skipped rather than
        // ending the block, so "body 1" and "body 2" join the headers, and the "." line yields
        // ".".
        EXPECT_EQ(cl.ReceiveMsgHeader(m, c.terminator), c.result);
        EXPECT_EQ(m.Headers().Lines(), c.headers);
        EXPECT_EQ(m.Subject(), c.subject) << "ApplyHeaders ran";
        EXPECT_EQ(cl.ReadLine(), c.nextLine);
    }
}

TEST(HeaderReception, PushesTheMessagesBoundary) {
    // The boundary sits on a continuation line, so it is found only after the fold is joined; the
    // stack reports it in upper case.
    TScriptedLines peer("Content-Type: multipart/mixed;\r\n\tboundary=\"b-1\"\r\n\r\n");
    TIdMessageClient& client = peer.client;
    TIdMessage msg;
    EXPECT_EQ(client.ReceiveMsgHeader(msg, ""), "");
    EXPECT_EQ(msg.BoundaryStack().CurrentBoundary(), "B-1");
    EXPECT_EQ(client.ReadLine(), "NEXT");
}

TEST(HeaderReception, AClosedConnectionKeepsTheLinesSoFar) {
    // No "NEXT" follows, so the third read meets the closed connection instead of a line.
    TScriptedLines peer("From: a@example.org\r\nSubject: cut\r\n", true);
    TIdMessageClient& client = peer.client;
    TIdMessage msg;
    msg.SetSubject("stale");
    EXPECT_THROW(client.ReceiveMsgHeader(msg, ""), EIdConnClosedGracefully);
    EXPECT_EQ(msg.Headers().Lines(), (std::vector<std::string>{"From: a@example.org", "Subject: cut"}));
    // The failed read still keeps the two lines it had stored, but ApplyHeaders does not run, so
    // the subject stays "stale".
    EXPECT_EQ(msg.Subject(), "stale") << "ApplyHeaders does not run after a failed read";
}

TEST(HeaderReception, AnOverlongLineFailsTheRead) {
    // The X-Long line is over 16384 bytes. The read fails on it, and only the line before it is
    // kept.
    TScriptedLines peer("Subject: s\r\nX-Long: " + std::string(16384, 'x') + "\r\n\r\n");
    TIdMessageClient& client = peer.client;
    TIdMessage msg;
    EXPECT_THROW(client.ReceiveMsgHeader(msg, ""), EIdReadLnMaxLineLengthExceeded);
    EXPECT_EQ(msg.Headers().Lines(), std::vector<std::string>{"Subject: s"});
}

TEST(HeaderReception, AFailureInApplyHeadersComesAfterTheWholeBlock) {
    // The From value makes ApplyHeaders throw. A count of 3 shows that the line after it and the
    // ending blank line were read first.
    TScriptedLines peer("Subject: s\r\nFrom: <a@b.c>@d\r\nX-Last: 1\r\n\r\n");
    TIdMessageClient& client = peer.client;
    TIdMessage msg;
    EXPECT_THROW(client.ReceiveMsgHeader(msg, ""), EIdException);
    EXPECT_EQ(msg.Headers().Count(), 3);
    EXPECT_EQ(client.ReadLine(), "NEXT") << "the blank line ending the block was read";
}
