// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The login's mechanism and its exchange: which of the listed mechanisms is
// used, what goes on the wire for each, refusals that never fall back to a
// weaker login, the token responses against RFC 7628's example, and the
// question before a password would cross the connection in the clear.

#include "pop3/Pop3Client.h"
#include "pop3/SaslLogin.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;
using M = TSaslMechanism;

// ChooseSaslMechanism takes the strongest listed name in the order SCRAM-SHA-256, SCRAM-SHA-1,
// CRAM-MD5, PLAIN, LOGIN for a password, or the token kind's own mechanism for a token; nullopt
// means none fits.
TEST(SaslChoiceTest, StrongestMechanismBothSidesHave) {
    struct {
        const char* name;
        TLines capabilities;
        TIdAuthKind kind;
        // True when the login would use APOP: PLAIN and LOGIN, which carry the password itself,
        // are then not chosen, but a challenge mechanism still is.
        bool apop;
        std::optional<M> chosen;
    } cases[] = {
        {"SCRAM-SHA-256 first",
         {"SASL PLAIN SCRAM-SHA-1 SCRAM-SHA-256 CRAM-MD5"},
         TIdAuthKind::Password,
         false,
         M::ScramSha256},
        {"then SCRAM-SHA-1", {"SASL LOGIN PLAIN SCRAM-SHA-1"}, TIdAuthKind::Password, false, M::ScramSha1},
        {"then CRAM-MD5", {"SASL LOGIN CRAM-MD5 PLAIN"}, TIdAuthKind::Password, false, M::CramMd5},
        {"then PLAIN", {"SASL LOGIN PLAIN"}, TIdAuthKind::Password, false, M::Plain},
        {"LOGIN last", {"SASL LOGIN GSSAPI"}, TIdAuthKind::Password, false, M::Login},
        {"names in any case, on any SASL line",
         {"TOP", "sasl cram-md5", "SASL plain"},
         TIdAuthKind::Password,
         false,
         M::CramMd5},
        {"nothing known", {"SASL GSSAPI NTLM"}, TIdAuthKind::Password, false, std::nullopt},
        {"no SASL line", {"TOP", "USER", "PLAIN"}, TIdAuthKind::Password, false, std::nullopt},
        {"a SASL-like tag is not SASL", {"SASL-IR PLAIN"}, TIdAuthKind::Password, false, std::nullopt},
        {"tokens are never used for a password",
         {"SASL XOAUTH2 OAUTHBEARER"},
         TIdAuthKind::Password,
         false,
         std::nullopt},
        {"APOP keeps the password off the wire",
         {"SASL PLAIN LOGIN"},
         TIdAuthKind::Password,
         true,
         std::nullopt},
        {"APOP still takes a challenge mechanism",
         {"SASL PLAIN CRAM-MD5"},
         TIdAuthKind::Password,
         true,
         M::CramMd5},
        {"XOAUTH2 token",
         {"SASL SCRAM-SHA-256 XOAUTH2 OAUTHBEARER"},
         TIdAuthKind::XOAuth2,
         false,
         M::XOAuth2},
        {"OAUTHBEARER token", {"SASL XOAUTH2 OAUTHBEARER"}, TIdAuthKind::OAuthBearer, false, M::OAuthBearer},
        {"a token needs its own mechanism",
         {"SASL SCRAM-SHA-256 PLAIN OAUTHBEARER"},
         TIdAuthKind::XOAuth2,
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capability lines go through TPop3Capabilities, so only lines whose first word is
        // SASL, in any case, give names.
        const auto offered = OfferedSaslMechanisms(TPop3Capabilities(c.capabilities));
        EXPECT_EQ(ChooseSaslMechanism(offered, c.kind, c.apop), c.chosen);
    }
}

TEST(SaslTokenTest, ResponsesAsTheirDefinitionsSpell) {
    // RFC 7628, 4.1.
    EXPECT_EQ(OAuthBearerResponse("user@example.com", "server.example.com", 143,
                                  "vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg=="),
              "n,a=user@example.com,\x01host=server.example.com\x01port=143\x01"
              "auth=Bearer vF9dft4qmTc2Nvb3RlckBhbHRhdmlzdGEuY29tCg==\x01\x01");
    // A ',' or '=' in the user would end the GS2 header's name early.
    EXPECT_EQ(OAuthBearerResponse("a,b=c", "h", 995, "t"), "n,a=a=2Cb=3Dc,\x01host=h\x01port=995\x01"
                                                           "auth=Bearer t\x01\x01");
    // XOAUTH2 has no GS2 header, host or port: only the user and the bearer token, each field
    // closed by ^A and the whole by a second ^A.
    EXPECT_EQ(XOAuth2Response("someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"),
              "user=someuser@example.com\x01"
              "auth=Bearer ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg\x01\x01");
}

TEST(SaslExchangeTest, CramMd5AnswersTheChallengeAsItsDefinitionShows) {
    // RFC 2195's example: user "tim", password "tanstaaftanstaaf".
    TSaslExchange exchange(M::CramMd5, "tim", "tanstaaftanstaaf", "h", 110);
    // CRAM-MD5 sends nothing with AUTH; its only response answers the server's challenge.
    EXPECT_EQ(exchange.InitialResponse(), std::nullopt);
    // The response is base64 of the user, a space and the hex HMAC-MD5 of the challenge keyed with
    // the password.
    EXPECT_EQ(exchange.Respond("PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"),
              "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
    // One answer completes CRAM-MD5.
    EXPECT_TRUE(exchange.Complete());
}

TEST(SaslExchangeTest, ScramRefusesAServerProofThatIsWrong) {
    // SCRAM sends its first message along with AUTH, so InitialResponse has a value.
    TSaslExchange exchange(M::ScramSha256, "user", "pencil", "h", 110);
    const std::optional<std::string> first = exchange.InitialResponse();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->empty());
    // Not base64, then not a SCRAM server message: both end the exchange.
    EXPECT_THROW((void)exchange.Respond("!!!"), ESaslError);
    // A fresh exchange, since the first one ended with its throw; this one gets valid base64 that
    // is no SCRAM server message.
    TSaslExchange second(M::ScramSha256, "user", "pencil", "h", 110);
    (void)second.InitialResponse();
    EXPECT_THROW((void)second.Respond("bm9uc2Vuc2U="), ESaslError);
    // An exchange that threw is not complete, so it cannot pass for a finished login.
    EXPECT_FALSE(second.Complete());
}

// The client of these tests, pointed at a scripted server.
void Configure(TIdPOP3& pop, const TScriptedPop3Server& server,
               TIdTlsMode mode = TIdTlsMode::StartTlsIfOffered) {
    // Every test logs in as "user" with "s3cret" over loopback; the scripted AUTH lines are built
    // from these values.
    pop.Host = "127.0.0.1";
    pop.Port = server.Port();
    pop.Username = "user";
    pop.Password = "s3cret";
    pop.ReadTimeout = 5000;
    pop.UseTLS = mode;
    pop.PipelineWhenOffered = false;
}

std::string CapaWith(const std::string& sasl) {
    // The server's CAPA reply: status, TOP, UIDL, a SASL line with the given names, then the
    // closing ".".
    return "+OK\r\nTOP\r\nUIDL\r\nSASL " + sasl + "\r\n.\r\n";
}

TEST(SaslLoginTest, EachMechanismsExchangeOnTheWire) {
    // 200 characters push AUTH PLAIN off the command line: NUL, "user", NUL is 6 bytes, plus 200
    // makes 206, which base64 turns into 69 groups of 4, 276 characters, more than a 255-octet
    // AUTH line holds.
    const std::string longPassword(200, 'p');
    struct {
        const char* name;
        std::string sasl;
        std::string password;
        std::function<void(TScriptedPop3Server&)> exchange;
        const char* mechanism;
    } cases[] = {
        {"PLAIN on the AUTH line", "PLAIN LOGIN", "s3cret",
         [](TScriptedPop3Server& s) { s.Reply("AUTH PLAIN AHVzZXIAczNjcmV0", "+OK logged in"); }, "PLAIN"},
        {"PLAIN too long for the AUTH line goes after an empty challenge", "PLAIN", longPassword,
         [](TScriptedPop3Server& s) {
             // base64 of NUL "user" NUL and 200 times "p".
             std::string encoded = "AHVzZXIA";
             // 66 groups of three "p"s, each encoding to "cHBw", cover 198 of the 200.
             for (int i = 0; i < 66; ++i)
                 encoded += "cHBw";
             // The last two "p"s make one padded group.
             encoded += "cHA=";
             // "+ " is the empty challenge; the whole response then follows on a line of its own.
             s.Reply("AUTH PLAIN", "+ ").Reply(encoded, "+OK logged in");
         },
         "PLAIN"},
        {"LOGIN answers the server's questions", "LOGIN", "s3cret",
         [](TScriptedPop3Server& s) {
             // LOGIN sends nothing with AUTH; the client answers each of the server's two prompts
             // with one base64 line.
             s.Reply("AUTH LOGIN", "+ VXNlcm5hbWU6")
                 .Reply("dXNlcg==", "+ UGFzc3dvcmQ6")
                 .Reply("czNjcmV0", "+OK");
         },
         "LOGIN"},
        {"CRAM-MD5 waits for the challenge", "PLAIN CRAM-MD5", "tanstaaftanstaaf",
         [](TScriptedPop3Server& s) {
             // The challenge and password are those of the RFC 2195 example, so the digest is the
             // same; only the name before it differs.
             s.Reply("AUTH CRAM-MD5", "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+")
                 .Reply("dXNlciBiOTEzYTYwMmM3ZWRhN2E0OTViNGU2ZTczMzRkMzg5MA==", "+OK");
         },
         "CRAM-MD5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPop3Server server;
        server.SendLine("+OK ready").Send("");
        // No STLS is listed, so StartTlsIfOffered logs in without TLS right after CAPA.
        server.Expect("CAPA").Send(CapaWith(c.sasl));
        c.exchange(server);
        // STAT is the first command after the login; RetrieveMsgCount below reads its 0.
        server.Reply("STAT", "+OK 0 0");
        server.Start();
        TIdPOP3 pop;
        Configure(pop, server);
        pop.Password = c.password;
        pop.OpenSession();
        EXPECT_EQ(pop.LoginMechanism(), c.mechanism);
        EXPECT_EQ(pop.RetrieveMsgCount(), 0);
        pop.CloseSession();
        ASSERT_TRUE(server.WaitDone());
        // An empty list means every line the client sent matched the script in order.
        EXPECT_EQ(server.Mismatches(), TLines{});
    }
}

// Each script has nothing after the refusal but QUIT, so a fallback to USER or to another
// mechanism would show as a mismatch.
TEST(SaslLoginTest, RefusalsEndTheLoginWithoutAWeakerTry) {
    struct {
        const char* name;
        std::string sasl;
        std::function<void(TScriptedPop3Server&)> exchange;
        const char* reason;
    } cases[] = {
        {"wrong password", "PLAIN CRAM-MD5",
         [](TScriptedPop3Server& s) {
             // This is the answer for Configure's password "s3cret", which the server then
             // refuses.
             s.Reply("AUTH CRAM-MD5", "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+")
                 .Expect("dXNlciBlNmMyNGRlZWMxYWFkMjljNGM1MjNjMTAzYzAyN2M1Ng==")
                 .SendLine("-ERR [AUTH] Authentication failed.");
         },
         "[AUTH] Authentication failed."},
        {"SASL listed, every mechanism refused", "PLAIN LOGIN",
         [](TScriptedPop3Server& s) { s.Reply("AUTH PLAIN AHVzZXIAczNjcmV0", "-ERR Unsupported mechanism"); },
         "Unsupported mechanism"},
        {"refused before any exchange", "LOGIN",
         [](TScriptedPop3Server& s) { s.Reply("AUTH LOGIN", "-ERR [SYS/TEMP] try later"); },
         "[SYS/TEMP] try later"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPop3Server server;
        server.SendLine("+OK ready").Expect("CAPA").Send(CapaWith(c.sasl));
        c.exchange(server);
        server.Expect("QUIT");
        server.Start();
        TIdPOP3 pop;
        Configure(pop, server);
        try {
            pop.OpenSession();
            ADD_FAILURE() << "logged in";
        } catch (const EIdLoginRefused& e) {
            // ServerText is the reply's text after "-ERR ".
            EXPECT_EQ(e.ServerText, c.reason);
        }
        ASSERT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
        // QUIT is the only line after the refusal: no USER, no second AUTH.
        EXPECT_EQ(server.Received().back(), "QUIT");
        EXPECT_FALSE(pop.IsConnected());
    }
}

// In each case the client gives up on its own: it answers "*" to cancel, the server confirms with
// "-ERR", and OpenSession throws ESaslError.
TEST(SaslLoginTest, ExchangesThatGoWrongAreCancelled) {
    struct {
        const char* name;
        const char* sasl;
        TIdAuthKind kind;
        std::function<void(TScriptedPop3Server&)> exchange;
    } cases[] = {
        {"challenge that is not base64", "CRAM-MD5", TIdAuthKind::Password,
         [](TScriptedPop3Server& s) { s.Reply("AUTH CRAM-MD5", "+ %%%").Reply("*", "-ERR cancelled"); }},
        {"more challenges after the mechanism's end", "LOGIN", TIdAuthKind::Password,
         [](TScriptedPop3Server& s) {
             // LOGIN is finished once the password is sent, so a third "+ " challenge is one too
             // many.
             s.Reply("AUTH LOGIN", "+ VXNlcm5hbWU6")
                 .Reply("dXNlcg==", "+ UGFzc3dvcmQ6")
                 .Reply("czNjcmV0", "+ ");
             s.Reply("*", "-ERR cancelled");
         }},
        {"challenges without end", "XOAUTH2", TIdAuthKind::XOAuth2,
         [](TScriptedPop3Server& s) {
             // The token "tok" is short enough to go on the AUTH line itself.
             s.Expect("AUTH XOAUTH2 dXNlcj11c2VyAWF1dGg9QmVhcmVyIHRvawEB");
             // The client answers MaxSaslChallenges challenges with empty lines and cancels the
             // one after them with "*".
             for (int i = 0; i < TIdPOP3::MaxSaslChallenges; ++i)
                 s.SendLine("+ e30=").Expect("");
             s.SendLine("+ e30=").Reply("*", "-ERR cancelled");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPop3Server server;
        server.SendLine("+OK ready").Expect("CAPA").Send(CapaWith(c.sasl));
        c.exchange(server);
        server.Expect("QUIT");
        server.Start();
        TIdPOP3 pop;
        Configure(pop, server);
        // For a token kind, Password holds the token.
        pop.Auth = c.kind;
        if (c.kind != TIdAuthKind::Password)
            pop.Password = "tok";
        EXPECT_THROW(pop.OpenSession(), ESaslError);
        ASSERT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
    }
}

// A "+OK" straight after the first message skips the server's final SCRAM message and its proof,
// so the client cannot check the server and throws instead of counting the login as done.
TEST(SaslLoginTest, ScramServerThatSaysYesWithoutItsProofIsNotTrusted) {
    TScriptedPop3Server server;
    server.SendLine("+OK ready").Expect("CAPA").Send(CapaWith("SCRAM-SHA-256 PLAIN"));
    // base64 of "n,,n=user,r=": the client's first message, its nonce unknown.
    server.ExpectPrefix("AUTH SCRAM-SHA-256 biwsbj11c2VyLHI9").SendLine("+OK welcome").Expect("QUIT");
    server.Start();
    TIdPOP3 pop;
    Configure(pop, server);
    EXPECT_THROW(pop.OpenSession(), ESaslError);
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Mismatches(), TLines{});
    EXPECT_FALSE(pop.IsConnected());
}

TEST(SaslLoginTest, TokensGoOnOneLineOrAfterTheChallengeAndFailuresAreAnswered) {
    struct {
        const char* name;
        TIdAuthKind kind;
        std::string token;
        // The server's answer to the token: "+OK", or an error challenge.
        const char* answer;
        // What the client says to the error challenge.
        const char* afterError;
    } cases[] = {
        {"XOAUTH2, short token on the AUTH line", TIdAuthKind::XOAuth2, "tok", "+OK", ""},
        {"XOAUTH2, long token after the empty challenge", TIdAuthKind::XOAuth2, std::string(300, 't'), "+OK",
         ""},
        // Microsoft's access tokens run past 1,500 characters: far past a
        // 255-octet AUTH line, in one response line all the same.
        {"XOAUTH2, Microsoft-length token after the empty challenge", TIdAuthKind::XOAuth2,
         std::string(2100, 'M'), "+OK", ""},
        {"XOAUTH2, Microsoft-length token refused", TIdAuthKind::XOAuth2, std::string(2100, 'M'),
         "+ eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIn0=", ""},
        {"OAUTHBEARER on the AUTH line", TIdAuthKind::OAuthBearer, "tok", "+OK", ""},
        {"XOAUTH2 refused: an empty answer to the error", TIdAuthKind::XOAuth2, "tok",
         "+ eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0=", ""},
        {"OAUTHBEARER refused: ^A answers the error", TIdAuthKind::OAuthBearer, std::string(300, 't'),
         "+ eyJzdGF0dXMiOiI0MDEifQ==", "AQ=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPop3Server server;
        // The mechanism follows the token kind.
        const TSaslMechanism mechanism = c.kind == TIdAuthKind::XOAuth2 ? M::XOAuth2 : M::OAuthBearer;
        // The response is checked against the formats tested above; host
        // and port are the connection's.
        TSaslExchange expected(mechanism, "user", c.token, "127.0.0.1", server.Port());
        // The expected response comes from TSaslExchange itself; with the connection's host and
        // port it matches what the client sends.
        const std::string response = *expected.InitialResponse();
        const std::string auth = "AUTH " + std::string(SaslMechanismName(mechanism));
        // PLAIN is listed too, but a token login uses only its own mechanism.
        server.SendLine("+OK ready").Expect("CAPA").Send(CapaWith("PLAIN XOAUTH2 OAUTHBEARER"));
        // The tokens are 3 characters or at least 300, so 100 splits the cases. With 300 "t"s the
        // XOAUTH2 response is 9 + 1 + 12 + 300 + 2 = 324 bytes, 432 characters in base64, too long
        // for the AUTH line.
        if (c.token.size() < 100)
            server.Reply(std::string(auth).append(" ").append(response), c.answer);
        else
            server.Reply(auth, "+ ").Reply(response, c.answer);
        // Any answer other than "+OK" is an error challenge.
        const bool loggedIn = std::string(c.answer) == "+OK";
        if (!loggedIn)
            server.Reply(c.afterError, "-ERR [AUTH] Invalid token").Expect("QUIT");
        server.Start();
        TIdPOP3 pop;
        Configure(pop, server);
        pop.Auth = c.kind;
        pop.Password = c.token;
        if (loggedIn) {
            pop.OpenSession();
            EXPECT_EQ(pop.LoginMechanism(), SaslMechanismName(mechanism));
            pop.CloseSession();
        } else {
            // The server ended this exchange, so the refusal type is thrown rather than
            // ESaslError.
            EXPECT_THROW(pop.OpenSession(), EIdLoginRefused);
        }
        ASSERT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
    }
}

TEST(SaslLoginTest, TokenWithoutItsMechanismSendsNothing) {
    TScriptedPop3Server server;
    // No token mechanism is listed, so nothing but CAPA and QUIT may go out.
    server.SendLine("+OK ready").Expect("CAPA").Send(CapaWith("PLAIN SCRAM-SHA-256")).Expect("QUIT");
    server.Start();
    TIdPOP3 pop;
    // Plain mode reads the capabilities before a token's login too.
    Configure(pop, server, TIdTlsMode::Plain);
    pop.Auth = TIdAuthKind::XOAuth2;
    // The failure comes before any AUTH line.
    EXPECT_THROW(pop.OpenSession(), EIdAuthNotOffered);
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Received(), (TLines{"CAPA", "QUIT"}));
}

// The question comes once, before the first line that carries the password; a refusal sends only
// QUIT, and CRAM-MD5, which never sends the password, is not asked about.
TEST(CleartextPasswordTest, AskedBeforeAnyOfThePasswordIsSent) {
    struct {
        const char* name;
        std::string capa; // empty: Plain mode, no CAPA before the login
        bool apop;
        bool asked;
        TLines loginLines; // when allowed
    } cases[] = {
        {"USER/PASS", "", false, true, {"USER user", "PASS s3cret"}},
        {"AUTH PLAIN", CapaWith("PLAIN"), false, true, {"AUTH PLAIN AHVzZXIAczNjcmV0"}},
        {"AUTH LOGIN", CapaWith("LOGIN"), false, true, {"AUTH LOGIN", "dXNlcg==", "czNjcmV0"}},
        {"CRAM-MD5 sends no password", CapaWith("CRAM-MD5"), false, false, {"AUTH CRAM-MD5"}},
    };
    for (const auto& c : cases) {
        // Each case runs once with the question refused and once with it allowed.
        for (const bool allow : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (allow ? ", allowed" : ", refused"));
            TScriptedPop3Server server;
            server.SendLine("+OK ready");
            if (!c.capa.empty())
                server.Expect("CAPA").Send(c.capa);
            // The login is scripted only where it goes out: when it is allowed, or when no
            // question is asked.
            if (allow || !c.asked) {
                if (c.loginLines.front() == "AUTH LOGIN")
                    server.Reply("AUTH LOGIN", "+ VXNlcm5hbWU6")
                        .Reply("dXNlcg==", "+ UGFzc3dvcmQ6")
                        .Reply("czNjcmV0", "+OK");
                else if (c.loginLines.front() == "AUTH CRAM-MD5")
                    server
                        .Reply("AUTH CRAM-MD5", "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+")
                        .Expect("dXNlciBlNmMyNGRlZWMxYWFkMjljNGM1MjNjMTAzYzAyN2M1Ng==")
                        .SendLine("+OK");
                else
                    for (const std::string& line : c.loginLines)
                        server.Reply(line, "+OK");
            }
            server.Expect("QUIT");
            server.Start();
            TIdPOP3 pop;
            // A case without a CAPA reply uses Plain mode, so no CAPA is sent before the login.
            Configure(pop, server, c.capa.empty() ? TIdTlsMode::Plain : TIdTlsMode::StartTlsIfOffered);
            int asked = 0;
            TLines receivedWhenAsked;
            pop.OnCleartextPassword = [&](bool loopbackPeer) {
                ++asked;
                EXPECT_TRUE(loopbackPeer);
                // What the server had received when the question came.
                receivedWhenAsked = server.Received();
                return allow;
            };
            if (allow || !c.asked) {
                pop.OpenSession();
                pop.CloseSession();
            } else {
                EXPECT_THROW(pop.OpenSession(), EIdCleartextRefused);
            }
            ASSERT_TRUE(server.WaitDone());
            EXPECT_EQ(server.Mismatches(), TLines{});
            EXPECT_EQ(asked, c.asked ? 1 : 0);
            // Only CAPA had gone out by then: no USER, PASS or AUTH line came before the answer.
            for (const std::string& line : receivedWhenAsked)
                EXPECT_TRUE(line == "CAPA") << line;
        }
    }
}

} // namespace
} // namespace varnok
