// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The unique ids of UIDL: which ids RFC 1939 allows, how a list is read
// into one id a message, and the command against a scripted server.

#include "pop3/Pop3Client.h"
#include "pop3/UniqueIds.h"
#include "support/ScriptedPop3Session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnok;

namespace {

using TIds = std::vector<std::string>;

// Checks UIDL unique ids at three levels: IsValidUid on single ids, TUidList turning the listing
// lines into one id per message, and TIdPOP3's RetrieveUidls against a scripted server. A
// 70-character id is the longest accepted; one more is refused, as are an empty id, a blank, a
// tab, DEL and non-ASCII bytes. Each TUidList is sized by the mailbox's message count, fed lines
// through AddLine, and its Finish result compared with one id per message, where an empty string
// marks a message left without a usable id.
TEST(UniqueIds, WhatRfc1939Allows) {
    const std::string longest(70, 'x');
    EXPECT_TRUE(IsValidUid(longest));
    EXPECT_TRUE(IsValidUid("!"));
    EXPECT_TRUE(IsValidUid("~a.b/c=d"));
    for (const std::string& bad : {std::string(), longest + "x", std::string("a b"), std::string("a\tb"),
                                   std::string("\x7f"), std::string("caf\xc3\xa9")})
        EXPECT_FALSE(IsValidUid(bad)) << bad;
}

// The rows show that an id used twice blanks every message bearing it, a message named twice gets
// no id, and lines numbered outside 1..count or with no number are dropped.
TEST(UniqueIds, ListLinesToOneIdAMessage) {
    const std::string longest(70, 'z');
    struct Row {
        const char* what;
        int count;
        TIds lines;
        TIds ids;
    } rows[] = {
        {"in order", 3, {"1 aaa", "2 bbb", "3 ccc"}, {"aaa", "bbb", "ccc"}},
        {"out of order, one left out", 3, {"3 ccc", "1 aaa"}, {"aaa", "", "ccc"}},
        {"the longest id", 1, {"1 " + longest}, {longest}},
        {"one character too long", 1, {"1 " + longest + "z"}, {""}},
        {"an id with a blank in it", 2, {"1 a b", "2 ok"}, {"", "ok"}},
        {"the same id twice: neither message can be told apart",
         3,
         {"1 same", "2 same", "3 other"},
         {"", "", "other"}},
        {"a message given two ids", 2, {"1 first", "1 second", "2 x"}, {"", "x"}},
        {"numbers outside the mailbox and no number", 1, {"0 zero", "2 two", "x y", "1"}, {""}},
        {"a doubled leading dot", 1, {"..1 dot"}, {""}},
        {"a trailing blank", 1, {"1 id "}, {"id"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TUidList list(r.count);
        for (const std::string& line : r.lines)
            list.AddLine(line);
        EXPECT_EQ(list.Finish(), r.ids);
    }
}

// The script answers three UIDL commands in turn: a full list, an -ERR that RetrieveUidls reports
// as nullopt, and a list the server cuts off by closing.
TEST(UniqueIds, RetrieveUidlsAgainstTheServer) {
    TScriptedPop3Session session;
    session.Login().Expect("UIDL").Send("+OK\r\n1 a1\r\n2 b2\r\n.\r\n");
    session.server.Reply("UIDL", "-ERR not implemented");
    session.server.Expect("UIDL").Send("+OK\r\n1 a1\r\n").Close();
    session.Open();
    EXPECT_EQ(session.pop.RetrieveUidls(2), (TIds{"a1", "b2"}));
    EXPECT_EQ(session.pop.RetrieveUidls(2), std::nullopt);
    // A list cut off is no list: what it lacks cannot be told.
    EXPECT_THROW(session.pop.RetrieveUidls(2), EIdConnClosedGracefully);
    EXPECT_TRUE(session.server.WaitDone());
    EXPECT_EQ(session.server.Mismatches(), TIds{});
}

} // namespace
