// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// CAPA and STLS in the session's opening, against a scripted server that
// speaks no TLS: what is tried, what is refused, and that a failed TLS
// never lets the login go out in the clear.

#include "pop3/Pop3Capabilities.h"
#include "pop3/Pop3Client.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// The client of these tests, pointed at a scripted server.
void Configure(TIdPOP3& pop, const TScriptedPop3Server& server, TIdTlsMode mode) {
    pop.Host = "127.0.0.1";
    pop.Port = server.Port();
    pop.Username = "user";
    pop.Password = "s3cret";
    pop.ReadTimeout = 5000;
    pop.UseTLS = mode;
}

// A CAPA reply listing STLS, so the client tries STLS in both StartTls modes.
const char* const kCapaWithStls = "+OK Capability list follows\r\nTOP\r\nUIDL\r\nSTLS\r\nSASL PLAIN\r\n.\r\n";
const char* const kCapaWithoutStls = "+OK\r\nTOP\r\nUIDL\r\n.\r\n";

TEST(Pop3CapabilitiesTest, TagsCompareWithoutCaseAndWithoutArguments) {
    // The lines are given with a lower-case tag, with surrounding spaces and with arguments.
    const TPop3Capabilities caps({"TOP", "sasl PLAIN LOGIN", "  STLS  ", "IMPLEMENTATION STLS-ish server"});
    struct {
        const char* tag;
        bool listed;
    } cases[] = {
        {"TOP", true},    {"top", true},  {"SASL", true},  {"STLS", true},
        {"PLAIN", false}, {"STL", false}, {"UIDL", false}, {"IMPLEMENTATION", true},
    };
    // Has matches only a line's first word, in any case: "PLAIN" is an argument, "STL" only a
    // prefix, and "STLS-ish" among IMPLEMENTATION's arguments is not a tag.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(caps.Has(c.tag), c.listed);
    }
    // An empty list has no tags.
    EXPECT_FALSE(TPop3Capabilities().Has("STLS"));
}

TEST(StlsTest, CapabilityListIsReadToItsEndAndKeptWithinItsLimit) {
    TScriptedPop3Server server;
    TIdPOP3 pop;
    Configure(pop, server, TIdTlsMode::StartTlsIfOffered);
    // A dot-stuffed first line: "..STLS-like" must come out as ".STLS-like", whose first word is
    // not STLS.
    std::string list = "+OK\r\n..STLS-like dot-stuffed\r\n";
    // MaxLines + 50 filler lines, so the list is longer than the client keeps.
    for (size_t i = 0; i < TPop3Capabilities::MaxLines + 50; ++i)
        list += "X-FILLER " + std::to_string(i) + "\r\n";
    list += ".\r\n";
    // USER follows the list at once; had the client stopped reading at MaxLines, the rest of the
    // list would be read as USER's reply.
    server.SendLine("+OK ready")
        .Expect("CAPA")
        .Send(list)
        .Reply("USER user", "+OK")
        .Reply("PASS s3cret", "+OK")
        .Expect("CAPA")
        .Send(list);
    server.Start();

    pop.OpenSession();

    const auto& lines = pop.Capabilities().Lines();
    // Only the first MaxLines lines are kept, the unstuffed one first.
    ASSERT_EQ(lines.size(), TPop3Capabilities::MaxLines);
    EXPECT_EQ(lines.front(), ".STLS-like dot-stuffed");
    EXPECT_FALSE(pop.Capabilities().Has("STLS"));
    // With no STLS listed, StartTlsIfOffered goes on without TLS.
    EXPECT_FALSE(pop.TlsActive());
    pop.CloseSession();
    ASSERT_TRUE(server.WaitDone());
    // The login came right after the list, and the CAPA after the login
    // after the first: the reads stayed in step.
    EXPECT_EQ(server.Mismatches(), TLines{});
}

TEST(StlsTest, LoginInTheClearOnlyWhereTheModeAllowsIt) {
    struct TCase {
        const char* what;
        TIdTlsMode mode;
        std::function<void(TScriptedPop3Server&)> opening; // after the greeting
        TLines received;
        bool refused;
    };
    const auto login = [](TScriptedPop3Server& s) { s.Login("user", "s3cret"); };
    const TCase cases[] = {
        {"plain: no CAPA before the login",
         TIdTlsMode::Plain,
         login,
         {"USER user", "PASS s3cret", "CAPA", "QUIT"},
         false},
        {"STLS when offered, CAPA unknown",
         TIdTlsMode::StartTlsIfOffered,
         [&](TScriptedPop3Server& s) {
             // An "-ERR" to CAPA counts as STLS not offered.
             s.Reply("CAPA", "-ERR unknown command");
             login(s);
         },
         {"CAPA", "USER user", "PASS s3cret", "CAPA", "QUIT"},
         false},
        {"STLS when offered, not listed",
         TIdTlsMode::StartTlsIfOffered,
         [&](TScriptedPop3Server& s) {
             s.Expect("CAPA").Send(kCapaWithoutStls);
             login(s);
         },
         {"CAPA", "USER user", "PASS s3cret", "CAPA", "QUIT"},
         false},
        {"STLS required, not listed", TIdTlsMode::StartTlsRequired,
         [](TScriptedPop3Server& s) { s.Expect("CAPA").Send(kCapaWithoutStls); }, TLines{"CAPA", "QUIT"},
         true},
        {"STLS required, CAPA unknown", TIdTlsMode::StartTlsRequired,
         [](TScriptedPop3Server& s) { s.Reply("CAPA", "-ERR"); }, TLines{"CAPA", "QUIT"}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Server server;
        server.SendLine("+OK ready");
        c.opening(server);
        server.Start();
        TIdPOP3 pop;
        Configure(pop, server, c.mode);

        if (c.refused) {
            // StartTlsRequired without STLS throws before any login line goes out and leaves the
            // client disconnected.
            EXPECT_THROW(pop.OpenSession(), EIdStlsNotOffered);
            EXPECT_FALSE(pop.IsConnected());
        } else {
            pop.OpenSession();
            EXPECT_FALSE(pop.TlsActive());
            pop.CloseSession();
        }
        ASSERT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
        // The order of the commands matters, not only their presence.
        EXPECT_EQ(server.Received(), c.received);
    }
}

// Whatever the client sent, as one text, to look for the login in it.
std::string AllSent(const TLines& lines) {
    // The lines are joined with "\n" so one find looks through everything sent.
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

TEST(StlsTest, FailedTlsSendsNeitherTheLoginNorAnythingElse) {
    struct TCase {
        const char* what;
        TIdTlsMode mode;
        const char* capabilities;
    };
    const TCase cases[] = {
        {"offered and wanted", TIdTlsMode::StartTlsIfOffered, kCapaWithStls},
        {"offered and required", TIdTlsMode::StartTlsRequired, kCapaWithStls},
        {"tag in lower case", TIdTlsMode::StartTlsIfOffered, "+OK\r\nstls\r\n.\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The server agrees to TLS and then answers the handshake with text.
        TScriptedPop3Server server;
        server.SendLine("+OK ready").Expect("CAPA").Send(c.capabilities);
        // The server agrees to STLS, then after 50 ms sends a text line where the reply to the TLS
        // handshake should be.
        server.Expect("STLS").SendLine("+OK Begin TLS negotiation").Delay(50).Send("+OK this is no TLS\r\n");
        server.Start();
        TIdPOP3 pop;
        Configure(pop, server, c.mode);
        std::vector<TIdStatus> statuses;
        pop.OnStatus = [&](TIdStatus s, const std::string&) { statuses.push_back(s); };

        EXPECT_THROW(pop.OpenSession(), ETlsError);

        EXPECT_FALSE(pop.IsConnected());
        ASSERT_TRUE(server.WaitDone());
        const TLines received = server.Received();
        // At least CAPA and STLS must have arrived.
        ASSERT_GE(received.size(), 2u);
        EXPECT_EQ(received[0], "CAPA");
        EXPECT_EQ(received[1], "STLS");
        // After STLS only the TLS greeting went out: no login, not even QUIT.
        const std::string rest = AllSent(TLines(received.begin() + 2, received.end()));
        EXPECT_EQ(rest.find("USER"), std::string::npos);
        EXPECT_EQ(rest.find("PASS"), std::string::npos);
        EXPECT_EQ(rest.find("s3cret"), std::string::npos);
        EXPECT_EQ(rest.find("QUIT"), std::string::npos);
        // The session still ends the way every failed opening does.
        ASSERT_GE(statuses.size(), 2u);
        // A failed TLS start reports disconnecting and then disconnected as its last two statuses.
        EXPECT_EQ(statuses[statuses.size() - 2], TIdStatus::hsDisconnecting);
        EXPECT_EQ(statuses.back(), TIdStatus::hsDisconnected);
    }
}

TEST(StlsTest, StlsRefusedAfterBeingOfferedIsNoReasonToLogInInTheClear) {
    TScriptedPop3Server server;
    TIdPOP3 pop;
    Configure(pop, server, TIdTlsMode::StartTlsIfOffered);
    // STLS is listed but refused; the client must not fall back to a login in the clear.
    server.SendLine("+OK ready").Expect("CAPA").Send(kCapaWithStls).Reply("STLS", "-ERR not now");
    server.Start();

    EXPECT_THROW(pop.OpenSession(), EIdProtocolReplyError);

    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Mismatches(), TLines{});
    // QUIT is the only line after the refusal: no USER, no PASS.
    EXPECT_EQ(server.Received(), (TLines{"CAPA", "STLS", "QUIT"}));
}

TEST(StlsTest, ImplicitTlsAgainstAServerInTheClearSendsNoLogin) {
    TScriptedPop3Server server;
    TIdPOP3 pop;
    // Implicit mode expects TLS from the first byte, so the server's plain greeting makes the
    // handshake fail.
    Configure(pop, server, TIdTlsMode::Implicit);
    server.SendLine("+OK POP3 ready, in the clear");
    server.Start();

    EXPECT_THROW(pop.OpenSession(), ETlsError);

    EXPECT_FALSE(pop.IsConnected());
    ASSERT_TRUE(server.WaitDone());
    const std::string sent = AllSent(server.Received());
    EXPECT_EQ(sent.find("USER"), std::string::npos);
    EXPECT_EQ(sent.find("s3cret"), std::string::npos);
    // Not even QUIT goes out over the failed connection.
    EXPECT_EQ(sent.find("QUIT"), std::string::npos);
}

} // namespace
} // namespace varnok
