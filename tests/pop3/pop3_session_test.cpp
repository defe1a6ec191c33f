// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "platform/Cp1251.h"
#include "pop3/Pop3Client.h"
#include "pop3/Pop3Fixture.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <typeinfo>

using namespace varnok;

namespace {

// MD5 computed piece by piece, independently of the client's one-shot digest.
std::string Md5Hex(const std::string& a, const std::string& b) {
    // The digest is fed in two updates, so the result is the MD5 of a followed by b; the APOP test
    // below compares it with ApopDigest(timestamp, password).
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx, a.data(), a.size());
    EVP_DigestUpdate(ctx, b.data(), b.size());
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    char buf[3];
    // Each byte becomes two lowercase hex digits, and buf holds those two plus the terminator; a
    // 16-byte MD5 gives 32 characters.
    for (unsigned int i = 0; i < len; ++i) {
        snprintf(buf, sizeof buf, "%02x", md[i]);
        hex += buf;
    }
    return hex;
}

} // namespace

TEST_F(TPop3Fixture, WholeSessionSendsTheCommandsAndClassifiesReplies) {
    Login().Reply("STAT", "+OK 2 320").Reply("LIST 2", "+OK 2 120").Reply("DELE 2", "+OK marked");
    server.Start();
    pop.OpenSession();
    // The login's last reply is kept classified: TextCode "1" with NumericCode ReplyOk, and the
    // text keeps only what follows the status word.
    EXPECT_EQ(pop.LastReply().TextCode, "1");
    EXPECT_EQ(pop.LastReply().NumericCode, TIdPOP3::ReplyOk);
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"logged in"});
    EXPECT_EQ(pop.RetrieveMsgCount(), 2);
    EXPECT_EQ(pop.RetrieveMsgSize(2), 120);
    EXPECT_TRUE(pop.DeleteMsg(2));
    // Only STAT, LIST 2 and DELE 2 come from calls in this test; the other commands come from
    // opening and ending the session.
    EXPECT_EQ(Finish(), (std::vector<std::string>{"USER user", "PASS s3cret", "CAPA", "STAT", "LIST 2",
                                                  "DELE 2", "QUIT"}));
    // Connecting by address reports no hsResolving event, unlike the by-name test below.
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsConnecting, "Connecting to 127.0.0.1."},
                               {TIdStatus::hsConnected, "Connected."},
                               {TIdStatus::hsDisconnecting, "Disconnecting."},
                               {TIdStatus::hsDisconnected, "Disconnected."}}));
    EXPECT_FALSE(pop.IsConnected());
}

TEST_F(TPop3Fixture, FailedLoginSendsQuitAndPassesTheFailureOn) {
    using TExchange = std::vector<std::pair<std::string, std::string>>; // command, reply
    struct Row {
        const char* name;
        bool apop;
        std::string greeting;
        TExchange exchange; // after the greeting, before the client's QUIT
        // The caught exception's type is compared exactly with typeid, so a subclass of the
        // expected type would fail the row.
        const std::type_info& type;
        std::string message;
    } rows[] = {
        {"busy greeting", false, "-ERR busy", {}, typeid(EIdProtocolReplyError), "busy\r\n"},
        {"user refused",
         false,
         "+OK",
         {{"USER user", "-ERR unknown user"}},
         typeid(EIdLoginRefused),
         "unknown user"},
        {"password refused",
         false,
         "+OK",
         {{"USER user", "+OK"}, {"PASS s3cret", "-ERR [AUTH] Authentication failed."}},
         typeid(EIdLoginRefused),
         "[AUTH] Authentication failed."},
        {"apop, no timestamp",
         true,
         "+OK ready",
         {},
         typeid(EIdException),
         "Server do not support APOP (no timestamp)"},
        {"apop, unterminated timestamp",
         true,
         "+OK ready <unterminated",
         {},
         typeid(EIdException),
         "Server do not support APOP (no timestamp)"},
    };
    // The whole script is built before Start, and allReceived collects every row's commands in
    // order to compare with what the server received.
    std::vector<std::string> allReceived;
    for (const Row& r : rows) {
        // The first row uses the server's first connection; each later row opens a new one, so the
        // server must Accept again.
        if (&r != &rows[0])
            server.Accept();
        server.SendLine(r.greeting);
        for (const auto& [command, reply] : r.exchange) {
            server.Reply(command, reply);
            allReceived.push_back(command);
        }
        // QUIT is expected after every failure, even for the APOP rows that refuse before sending
        // any command.
        server.Expect("QUIT");
        allReceived.push_back("QUIT");
    }
    server.Start();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // events is cleared per row, so Statuses covers only this attempt: each failure still
        // reports the full connect and disconnect sequence.
        events.clear();
        pop.APOP = r.apop;
        try {
            pop.OpenSession();
            ADD_FAILURE() << "no exception";
        } catch (const EIdException& e) {
            EXPECT_EQ(typeid(e), r.type);
            EXPECT_EQ(e.Message(), r.message);
        }
        EXPECT_FALSE(pop.IsConnected());
        EXPECT_EQ(Statuses(),
                  (std::vector<TIdStatus>{TIdStatus::hsConnecting, TIdStatus::hsConnected,
                                          TIdStatus::hsDisconnecting, TIdStatus::hsDisconnected}));
    }
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    EXPECT_EQ(server.Received(), allReceived);
    // Because events is cleared at each row's start, this checks only the last row's status texts
    // for the password.
    for (const auto& e : events)
        EXPECT_EQ(e.second.find(pop.Password), std::string::npos);
}

TEST_F(TPop3Fixture, BusyGreetingByNameReportsEveryStatusInOrder) {
    server.SendLine("-ERR busy").Expect("QUIT");
    server.Start();
    // A host name adds hsResolving before connecting, and the error still leaves QUIT as the only
    // command sent.
    pop.Host = "localhost";
    EXPECT_THROW(pop.OpenSession(), EIdProtocolReplyError);
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsResolving, "Resolving hostname localhost."},
                               {TIdStatus::hsConnecting, "Connecting to 127.0.0.1."},
                               {TIdStatus::hsConnected, "Connected."},
                               {TIdStatus::hsDisconnecting, "Disconnecting."},
                               {TIdStatus::hsDisconnected, "Disconnected."}}));
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Received(), std::vector<std::string>{"QUIT"});
}

TEST_F(TPop3Fixture, GreetingFailureSurvivesAServerThatHangsUp) {
    // The farewell may fail on the dead connection; the caller still learns
    // why the login failed.
    server.SendLine("-ERR busy").Close();
    server.Start();
    try {
        pop.OpenSession();
        ADD_FAILURE() << "no exception";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.Message(), "busy\r\n");
    }
    EXPECT_FALSE(pop.IsConnected());
}

TEST(Pop3Apop, TimestampRunsFromTheFirstLessThanToTheNextGreaterThan) {
    struct Row {
        const char* greeting;
        const char* timestamp;
    } rows[] = {
        {"ready <1896.697170952.host> now", "<1896.697170952.host>"},
        {"<a@b>", "<a@b>"},
        {"x <a <b> c>", "<a <b>"},
        {"> early <late>", "<late>"},
        {"ready", ""},
        {"ready <unterminated", ""},
        {"", ""},
    };
    // The rows show the rule: "<a <b> c>" stops at the first ">" after the first "<", a ">" before
    // any "<" is skipped, and a greeting with no "<", or no ">" after it, gives "".
    for (const Row& r : rows) {
        SCOPED_TRACE(r.greeting);
        EXPECT_EQ(TIdPOP3::ApopTimestamp(r.greeting), r.timestamp);
    }
}

TEST(Pop3Apop, DigestIsLowerCaseHexMd5OfTimestampAndPassword) {
    // The example exchange of RFC 1939.
    EXPECT_EQ(TIdPOP3::ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"),
              "c4c9334bac560ecc979e58001b3e22fb");
    const std::string eightBit = "\xcf\xe0\xf0\xee\xeb\xfc";
    // The eight-bit password must hash as the raw bytes given, matching the independent piecewise
    // digest.
    EXPECT_EQ(TIdPOP3::ApopDigest("<1.2@h>", eightBit), Md5Hex("<1.2@h>", eightBit));
}

TEST_F(TPop3Fixture, ApopLoginSendsTheDigestInsteadOfUserAndPass) {
    const std::string timestamp = "<1896.697170952.host>";
    // The digest covers the timestamp with its angle brackets followed by the password, and APOP
    // takes the place of USER and PASS.
    server.SendLine("+OK ready " + timestamp + " now")
        .Reply("APOP user " + Md5Hex(timestamp, "s3cret"), "+OK maildrop locked")
        .CapaRefused();
    server.Start();
    pop.APOP = true;
    pop.OpenSession();
    EXPECT_EQ(pop.LastReply().Text.Lines(), std::vector<std::string>{"maildrop locked"});
    // Three commands in all: APOP, CAPA and QUIT.
    EXPECT_EQ(Finish().size(), 3u); // APOP, CAPA and QUIT, nothing else
}

// A CR or LF would turn the rest of the value into commands of its own.
TEST_F(TPop3Fixture, LineBreakInUserOrPasswordIsRefusedBeforeConnecting) {
    // A lone CR or LF counts as much as CR LF, whether it is at the start, middle or end of either
    // field.
    const std::pair<const char*, const char*> cases[] = {
        {"user\r\nDELE 2", "s3cret"},
        {"user", "s3cret\nDELE 1"},
        {"user\r", "s3cret"},
        {"user", "\ns3cret"},
    };
    for (const auto& [user, password] : cases) {
        SCOPED_TRACE(std::string(user) + "/" + password);
        pop.Username = user;
        pop.Password = password;
        // Both the USER/PASS and the APOP path must refuse the same values.
        for (bool apop : {false, true}) {
            pop.APOP = apop;
            try {
                pop.OpenSession();
                ADD_FAILURE() << "no exception";
            } catch (const EIdException& e) {
                // The message is in CP1251 and is converted to UTF-8 only to compare it.
                EXPECT_EQ(Cp1251ToUtf8(e.Message()),
                          "В имени пользователя или в пароле есть перевод строки.");
            }
            EXPECT_FALSE(pop.IsConnected());
        }
    }
    // No events and no connections: the check runs before any resolving or connecting.
    EXPECT_EQ(events, TEvents{}) << "not even a connection was attempted";
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(TPop3Fixture, CloseSessionWithoutAConnectionOnlyReports) {
    // Without a connection, CloseSession sends nothing but still reports both disconnect statuses.
    pop.CloseSession();
    EXPECT_EQ(events, (TEvents{{TIdStatus::hsDisconnecting, "Disconnecting."},
                               {TIdStatus::hsDisconnected, "Disconnected."}}));
    EXPECT_EQ(pop.Port, server.Port());
    // A new client defaults to port 110 with APOP off; the fixture's client keeps the scripted
    // server's port.
    TIdPOP3 fresh;
    EXPECT_EQ(fresh.Port, 110);
    EXPECT_FALSE(fresh.APOP);
}
