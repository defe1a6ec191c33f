// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A status line as the reply record, and the reply checked against the codes
// a command allows.

#include "pop3/Pop3Client.h"
#include "pop3/Pop3Fixture.h"
#include "pop3/Pop3Reply.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnok;

namespace {

TEST(Pop3Reply, StatusLineRecord) {
    struct Row {
        std::string line; // as read: trimmed
        std::string textCode;
        int numericCode;
        std::string text;
    } rows[] = {
        {"+OK 5 100", "+OK", 0, "5 100"},
        {"+OK", "+OK", 0, ""},
        // "-ERR" fills all four columns: its separating space stays in the text.
        {"-ERR no such message", "-ERR", 0, " no such message"},
        // A "-" in the fourth column ends the word; nothing continues it.
        {"+OK-hello", "+OK", 0, "hello"},
        {"* OK ready", "* OK", 0, " ready"},
        {"12", "12", 12, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        const TIdRFCReply reply = ParseStatusLine(r.line);
        EXPECT_EQ(reply.TextCode, r.textCode);
        EXPECT_EQ(reply.NumericCode, r.numericCode);
        EXPECT_EQ(reply.Text.Lines(), std::vector<std::string>{r.text});
    }
}

TEST(Pop3Reply, ReadReplyChecksTheAllowedCodes) {
    TScriptedPop3Server server;
    server.Send("+OK fine\r\n-ERR no such box\r\n  -err any  \r\n* OK nonsense\r\n");
    server.Start();
    TIdPOP3 pop;
    pop.Host = "127.0.0.1";
    pop.Port = server.Port();
    pop.ReadTimeout = 5000;
    pop.OpenTcp(-1);
    EXPECT_EQ(pop.ReadReply({TIdPOP3::ReplyOk}), TIdPOP3::ReplyOk);
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"fine"});
    try {
        pop.ReadReply({TIdPOP3::ReplyOk});
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, TIdPOP3::ReplyErr);
        EXPECT_EQ(e.Message(), "no such box\r\n");
    }
    EXPECT_EQ(pop.ReadReply({}), TIdPOP3::ReplyErr);
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"any"});
    try {
        pop.ReadReply({});
        ADD_FAILURE() << "no exception";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Unrecognized POP3 Response Header:\n\" nonsense\r\n\"");
    }
}

} // namespace

TEST_F(TPop3Fixture, NegativeAndUnrecognizedReplies) {
    Login()
        .Reply("DELE 9", "-ERR no such message")
        .Reply("NOOP", "+OK fine")
        .Reply("NOOP", "-err later")
        .Reply("NOOP", "* OK ready")
        .Reply("STAT", "* OK ready");
    server.Start();
    pop.OpenSession();

    try {
        pop.DeleteMsg(9);
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyErrorCode, TIdPOP3::ReplyErr);
        EXPECT_EQ(e.Message(), "no such message\r\n");
    }
    EXPECT_EQ(pop.LastReply().TextCode, "2");
    EXPECT_EQ(pop.LastReply().NumericCode, TIdPOP3::ReplyErr);

    // -1 accepts either word, yet an unknown one still raises.
    EXPECT_EQ(pop.SendCommand("NOOP", -1), TIdPOP3::ReplyOk);
    EXPECT_EQ(pop.SendCommand("NOOP", -1), TIdPOP3::ReplyErr);
    const std::string unrecognized = "Unrecognized POP3 Response Header:\n\" ready\r\n\"";
    for (const char* command : {"NOOP", "STAT"}) {
        SCOPED_TRACE(command);
        try {
            if (std::string(command) == "NOOP")
                pop.SendCommand(command, -1);
            else
                pop.RetrieveMsgCount();
            ADD_FAILURE() << "no exception";
        } catch (const EIdException& e) {
            EXPECT_EQ(typeid(e), typeid(EIdException));
            EXPECT_EQ(e.Message(), unrecognized);
        }
    }
    Finish();
}

// POP3 has no continuation lines: a "-" in the fourth column once made the
// client collect every line after it, without end.
TEST_F(TPop3Fixture, AStatusLineIsOneLineWhateverItsFourthColumn) {
    server.SendLine("+OK-hello").Reply("USER user", "+OK-name").Reply("PASS s3cret", "+OK").CapaRefused();
    server.Expect("STAT").Send("+OK-2 300\r\n+OK 9 900\r\n").Expect("NOOP");
    server.Start();

    pop.OpenSession();
    EXPECT_EQ(pop.RetrieveMsgCount(), 2);
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"2 300"});
    // The line after it is the next reply.
    EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk);
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"9 900"});
    EXPECT_EQ(Finish(),
              (std::vector<std::string>{"USER user", "PASS s3cret", "CAPA", "STAT", "NOOP", "QUIT"}));
}
