// Mail written to hurt the reader: each case is a message that once crashed
// the client or made it take memory without bound, replayed through the
// scripted server or from a fixture file.

#include "pop3/IdPOP3.h"
#include "reception/ReceptionTestSupport.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::test;

namespace {

using TLines = std::vector<std::string>;

struct THostileMail : ::testing::Test {
    TScriptedPop3Server server;
    TIdPOP3 pop;
    TIdMessage msg;

    THostileMail() { RegisterMessageDecoders(); }

    TScriptedPop3Server& Login() {
        return server.SendLine("+OK ready").Reply("USER u", "+OK").Reply("PASS p", "+OK");
    }

    void Open() {
        server.Start();
        pop.Host = "127.0.0.1";
        pop.Port = server.Port();
        pop.Username = "u";
        pop.Password = "p";
        pop.ReadTimeout = 10000;
        pop.OpenSession();
    }

    // NOOP answered in turn proves the session is in step.
    void ExpectInStep() { EXPECT_EQ(pop.SendCommand("NOOP", TIdPOP3::ReplyOk), TIdPOP3::ReplyOk); }

    TLines Finish() {
        pop.CloseSession();
        EXPECT_TRUE(server.WaitDone(20000));
        EXPECT_EQ(server.Mismatches(), TLines{});
        return server.Received();
    }
};

TLines Addresses(const TIdEMailAddressList& list) {
    TLines out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i].Address() + "|" + list[i].Name());
    return out;
}

} // namespace

// The address lists' emptiness test once looked into a freed text.
TEST_F(THostileMail, AddressListsEndingInAtBracket) {
    Login()
        .Expect("TOP 1 0")
        .Send("+OK\r\n" + DotStuffed(LoadFixture("address_list_ends_in_at_bracket.eml")))
        .Reply("NOOP", "+OK");
    Open();
    ASSERT_TRUE(pop.RetrieveMsgHeader(1, msg));
    EXPECT_EQ(Addresses(msg.Recipients()), TLines{"@>|"});
    EXPECT_EQ(Addresses(msg.CCList()), TLines{"@>|"});
    EXPECT_EQ(Addresses(msg.ReplyTo()), TLines{"@>|"});
    ExpectInStep();
    Finish();
}
