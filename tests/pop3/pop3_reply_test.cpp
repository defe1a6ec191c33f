// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// A status line as the reply record, and the reply checked against the codes
// a command allows.

#include "pop3/Pop3Client.h"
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
