// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Logins against a real Dovecot, a server set up for each way of logging in:
// the mechanism the connect command picks from what Dovecot offers and the
// line that names it, what Dovecot made of it (its log, and its raw log of
// every line the client sent before the login), and Dovecot's refusals as
// the client raises and shows them. Tokens for XOAUTH2 and OAUTHBEARER are
// checked by Dovecot's oauth2 passdb with an introspection endpoint of the
// test's own.

#include "app/FakeMailboxWindow.h"
#include "app/ScriptedDialogs.h"
#include "app/TypedFields.h"
#include "app/connect/ConnectionCommands.h"
#include "app/connect/LoginSettings.h"
#include "platform/Cp1251.h"
#include "pop3/Pop3Client.h"
#include "support/DovecotServer.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TokenEndpoint.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;
using TLoginConfig = TDovecotServer::TLoginConfig;

const char* const kNotProtected = "Соединение не защищено";
// Dovecot's answer to a wrong password or token.
const char* const kAuthFailed = "[AUTH] Authentication failed.";

using TFields = TTypedFields;

std::string Base64(const std::string& text) {
    std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int size =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    encoded.resize(static_cast<size_t>(size));
    return encoded;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The lines of a log that hold every one of `parts`.
size_t LinesWith(const std::string& log, const TLines& parts) {
    size_t n = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const std::string& part) { return line.find(part) != std::string::npos; }))
            ++n;
    return n;
}

// A line the client sent before its login, without what differs from run to
// run: a SASL response (base64 holding nonces) is "<response>" ("" stays
// ""), the initial response on an AUTH line "<initial>".
std::string Shape(const std::string& line) {
    const std::string word = line.substr(0, line.find(' '));
    for (const char* command : {"CAPA", "STLS", "USER", "PASS", "APOP", "QUIT"})
        if (word == command)
            return line;
    if (word != "AUTH")
        return line.empty() ? line : "<response>";
    const size_t initial = line.find(' ', 5);
    return initial == std::string::npos ? line : line.substr(0, initial) + " <initial>";
}

// The lines of one connection before its login, up to STLS: after it the
// raw log holds TLS records, not lines. QUIT after a refusal is left out:
// its reply is never read, so Dovecot may not have read it yet.
TLines Sent(TLines lines, bool shaped) {
    const auto stls = std::find(lines.begin(), lines.end(), "STLS");
    if (stls != lines.end())
        lines.erase(stls + 1, lines.end());
    if (!lines.empty() && lines.back() == "QUIT")
        lines.pop_back();
    if (shaped)
        std::transform(lines.begin(), lines.end(), lines.begin(), Shape);
    return lines;
}

class SaslDovecotTest : public ::testing::Test {
  protected:
    // A server with one message, its log saying why logins fail and its raw
    // log kept; a failure to start fails the test.
    std::unique_ptr<TDovecotServer> StartServer(TLoginConfig config, bool tls = false) {
        config.AuthVerbose = true;
        config.RecordLoginTraffic = true;
        auto server = std::make_unique<TDovecotServer>();
        pki_.reset();
        if (tls) {
            pki_ = std::make_unique<TTestPki>();
            const auto files = pki_->Server("dovecot", {config.Address});
            server->UseCertificate(files.Cert, files.Key);
        }
        server->UseLoginConfig(std::move(config));
        server->Start();
        server->AddMessage("Subject: one\r\n\r\nbody\r\n");
        return server;
    }

    // The connect command as the window has it (TLS as the host text says,
    // the test authority trusted, the password in the clear to loopback),
    // up to the count.
    TConnectResult Connect(const TDovecotServer& server, bool clearOnly, const std::string& secret,
                           TIdAuthKind auth = TIdAuthKind::Password) {
        fields_.Host = (clearOnly ? "pop3://" : "") + server.Address();
        fields_.Port = std::to_string(server.Port());
        fields_.User = server.User();
        fields_.Password = secret;
        dialogs_ = TScriptedDialogs();
        mailbox_ = TFakeMailboxWindow();
        commands_ = std::make_unique<TConnectionCommands>(dialogs_, fields_, wait_);
        commands_->SetMailboxWindow(&mailbox_);
        TTlsSettings tls = WindowTlsSettings(Utf8ToCp1251(iniDir_.Path()));
        if (pki_)
            tls.CaFile = pki_->CaFile();
        commands_->SetTlsSettings(tls);
        TLoginSettings login = WindowLoginSettings(Utf8ToCp1251(iniDir_.Path()));
        login.Auth = auth;
        commands_->SetLoginSettings(login);
        return commands_->ConnectAndCount();
    }

    // The client itself, set up as the connect command sets it.
    static void Configure(TIdPOP3& pop, const TDovecotServer& server, bool clearOnly,
                          const std::string& secret, TIdAuthKind auth = TIdAuthKind::Password) {
        pop.Host = server.Address();
        pop.Port = server.Port();
        pop.Username = server.User();
        pop.Password = secret;
        pop.Auth = auth;
        pop.ReadTimeout = 20000;
        pop.UseTLS = clearOnly ? TIdTlsMode::Plain : TIdTlsMode::StartTlsIfOffered;
    }

    // The refusal's text, with the client's own exception; fails the test
    // when the login goes through or fails otherwise.
    static std::string RefusalOf(TIdPOP3& pop) {
        try {
            pop.OpenSession();
        } catch (const EIdLoginRefused& e) {
            EXPECT_FALSE(pop.IsConnected());
            return e.ServerText;
        }
        ADD_FAILURE() << "logged in with " << pop.LoginMechanism();
        pop.CloseSession();
        return {};
    }

    // The memo's line that names the login, and the line before it.
    void ExpectLoginLines(const std::string& security, const std::string& mechanism) {
        const auto login = std::find_if(mailbox_.Memo.begin(), mailbox_.Memo.end(),
                                        [](const std::string& line) { return line.rfind("Вход: ", 0) == 0; });
        ASSERT_NE(login, mailbox_.Memo.end()) << ::testing::PrintToString(mailbox_.Memo);
        ASSERT_NE(login, mailbox_.Memo.begin());
        EXPECT_EQ(*(login - 1), security);
        EXPECT_EQ(*login, "Вход: " + mechanism);
    }

    // Dovecot's line for the last login, once its log has it.
    static std::string LoginLogLine(const TDovecotServer& server, size_t loginsBefore) {
        const std::string mark = "pop3-login: Info: Login: user=<" + server.User() + ">";
        EXPECT_TRUE(WaitUntil([&] { return Occurrences(server.Log(), mark) > loginsBefore; }))
            << server.Log();
        const std::string log = server.Log();
        const size_t at = log.rfind(mark);
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    }

    TTempFolder iniDir_;
    std::unique_ptr<TTestPki> pki_;
    TScriptedDialogs dialogs_;
    TFakeMailboxWindow mailbox_;
    TFields fields_;
    TNetworkWait wait_;
    std::unique_ptr<TConnectionCommands> commands_;
};

TEST_F(SaslDovecotTest, PasswordLoginTakesTheStrongestMechanismBothSidesHave) {
    struct TCase {
        const char* what;
        TLoginConfig config;
        // Dovecot has a certificate and offers STLS.
        bool tls;
        // pop3://: the clear without CAPA (RFC 1939 alone).
        bool clearOnly;
        const char* mechanism;
        // Dovecot's name for it in its log.
        const char* logged;
        TLines sent;
    };
    const TCase cases[] = {
        {"SCRAM-SHA-256 alone",
         {.Mechanisms = "scram-sha-256"},
         false,
         false,
         "SCRAM-SHA-256",
         "SCRAM-SHA-256",
         TLines{"CAPA", "AUTH SCRAM-SHA-256 <initial>", "<response>", ""}},
        {"every mechanism the client knows: the strongest",
         {.Mechanisms = "plain login cram-md5 scram-sha-1 scram-sha-256"},
         false,
         false,
         "SCRAM-SHA-256",
         "SCRAM-SHA-256",
         TLines{"CAPA", "AUTH SCRAM-SHA-256 <initial>", "<response>", ""}},
        {"SCRAM-SHA-1 ahead of CRAM-MD5",
         {.Mechanisms = "scram-sha-1 cram-md5 plain login"},
         false,
         false,
         "SCRAM-SHA-1",
         "SCRAM-SHA-1",
         TLines{"CAPA", "AUTH SCRAM-SHA-1 <initial>", "<response>", ""}},
        // Without TLS, and nothing readable of the password on the wire.
        {"CRAM-MD5 in the clear",
         {.Mechanisms = "cram-md5 plain login"},
         false,
         false,
         "CRAM-MD5",
         "CRAM-MD5",
         TLines{"CAPA", "AUTH CRAM-MD5", "<response>"}},
        {"LOGIN: the user name and the password each asked for",
         {.Mechanisms = "login"},
         false,
         false,
         "LOGIN",
         "LOGIN",
         TLines{"CAPA", "AUTH LOGIN", "<response>", "<response>"}},
        // Dovecot takes a client on another address for a remote one: it
        // offers PLAIN only after STLS.
        {"PLAIN after STLS, plaintext disabled",
         {.Mechanisms = "plain", .DisablePlaintextAuth = true, .Address = "127.0.0.2"},
         true,
         false,
         "PLAIN",
         "PLAIN",
         TLines{"CAPA", "STLS"}},
        // RFC 1939 alone asks for no capabilities, so no SASL is known to
        // the client; USER/PASS is what Dovecot logs as PLAIN.
        {"pop3:// keeps to USER/PASS although SCRAM is offered",
         {.Mechanisms = "scram-sha-256 plain"},
         false,
         true,
         "USER/PASS",
         "PLAIN",
         TLines{"USER testuser", "PASS testpass"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto server = StartServer(c.config, c.tls);

        const TConnectResult result = Connect(*server, c.clearOnly, server->Password());

        EXPECT_EQ(dialogs_.Shown, TLines{});
        EXPECT_EQ(result.Outcome, TConnectOutcome::Counted);
        EXPECT_EQ(result.Count, 1);
        TIdPOP3& pop = commands_->IdPOP31();
        EXPECT_EQ(pop.LoginMechanism(), c.mechanism);
        EXPECT_EQ(pop.TlsActive(), c.tls);
        ExpectLoginLines(c.tls ? "Соединение защищено: TLS 1.3, " + pop.TlsCipher() : kNotProtected,
                         c.mechanism);
        pop.CloseSession();

        const std::string line = LoginLogLine(*server, 0);
        // Dovecot saw the client come from elsewhere than its own address
        // only where that was meant.
        EXPECT_NE(
            line.find(std::string("method=") + c.logged + ", rip=127.0.0.1, lip=" + c.config.Address + ", "),
            std::string::npos)
            << line;
        EXPECT_NE(line.find(c.tls ? ", TLS, " : ", secured, "), std::string::npos) << line;
        const auto traffic = server->LoginTraffic();
        ASSERT_EQ(traffic.size(), 1u) << server->Log();
        EXPECT_EQ(Sent(traffic[0], true), c.sent);
    }
}

TEST_F(SaslDovecotTest, RefusedLoginEndsWithDovecotsReasonAndNoSecondTry) {
    struct TCase {
        const char* what;
        TLoginConfig config;
        bool clearOnly;
        const char* password;
        const char* reason;
        // A log line of Dovecot's that says why it refused (all of these
        // parts), and how it says the connection ended.
        TLines why;
        const char* ended;
        TLines sent;
    };
    // PLAIN is offered as well: a client that tried again would find
    // something to try.
    const TCase cases[] = {
        {"SCRAM-SHA-256, wrong password",
         {.Mechanisms = "scram-sha-256 plain"},
         false,
         "wrongpass",
         kAuthFailed,
         {"auth: Info: scram-sha-256(testuser,127.0.0.1,<", ">): Password mismatch"},
         "(auth failed, 1 attempts in ",
         TLines{"CAPA", "AUTH SCRAM-SHA-256 <initial>", "<response>"}},
        {"CRAM-MD5, wrong password",
         {.Mechanisms = "cram-md5 plain"},
         false,
         "wrongpass",
         kAuthFailed,
         {"auth: Info: cram-md5(testuser,127.0.0.1,<", ">): Password mismatch"},
         "(auth failed, 1 attempts in ",
         TLines{"CAPA", "AUTH CRAM-MD5", "<response>"}},
        // Dovecot runs USER/PASS as PLAIN: without it in auth_mechanisms it
        // lists USER all the same and refuses PASS.
        {"no mechanism the client knows: USER/PASS, which Dovecot cannot take without PLAIN",
         {.Mechanisms = "digest-md5"},
         false,
         "testpass",
         "[AUTH] Unsupported authentication mechanism.",
         {"Info: Authenticate PLAIN failed: Unsupported authentication mechanism."},
         "(tried to use unsupported auth mechanism)",
         TLines{"CAPA", "USER testuser", "PASS testpass"}},
        {"plaintext disabled, and pop3:// wants no TLS",
         {.Mechanisms = "plain", .DisablePlaintextAuth = true, .Address = "127.0.0.2"},
         true,
         "testpass",
         "[AUTH] Plaintext authentication disallowed on non-secure (SSL/TLS) connections.",
         {"Info: Login failed: Plaintext authentication disabled"},
         "(auth failed, 1 attempts in ",
         TLines{"USER testuser"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto server = StartServer(c.config);

        TIdPOP3 pop;
        Configure(pop, *server, c.clearOnly, c.password);
        EXPECT_EQ(RefusalOf(pop), c.reason);
        EXPECT_EQ(pop.LoginMechanism(), "");

        const TConnectResult result = Connect(*server, c.clearOnly, c.password);
        EXPECT_EQ(result.Outcome, TConnectOutcome::NotCounted);
        EXPECT_EQ(dialogs_.Shown,
                  TLines{"message: Не могу подключиться к серверу: " + std::string(c.reason)});
        EXPECT_EQ(mailbox_.Memo.back(), "Число писем неизвестно");
        EXPECT_FALSE(commands_->IdPOP31().IsConnected());

        // Each connection ends after its one try.
        EXPECT_TRUE(WaitUntil([&] { return Occurrences(server->Log(), c.ended) == 2; })) << server->Log();
        EXPECT_EQ(LinesWith(server->Log(), c.why), 2u) << server->Log();
        EXPECT_EQ(Occurrences(server->Log(), "Info: Login: "), 0u) << server->Log();
        const auto traffic = server->LoginTraffic();
        ASSERT_EQ(traffic.size(), 2u) << server->Log();
        for (const TLines& connection : traffic)
            EXPECT_EQ(Sent(connection, true), c.sent);
    }
}

TEST_F(SaslDovecotTest, TokensAreCheckedByDovecotsOauth2PassdbWithTheEndpoint) {
    const std::string shortToken = "ya29.a0Af-short_token~1";
    // Long enough that the AUTH line with the response would pass 255 octets.
    std::string longToken = "ya29.";
    for (int i = 0; longToken.size() < 400; ++i)
        longToken += "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_."[i % 39];
    const std::string expiredToken = "ya29.expired-token";
    TTokenEndpoint endpoint("testuser", {shortToken, longToken});
    const auto server =
        StartServer({.Mechanisms = "xoauth2 oauthbearer", .IntrospectionUrl = endpoint.IntrospectionUrl()});

    struct TCase {
        const char* what;
        TIdAuthKind auth;
        const std::string& token;
        bool valid;
        // The response goes after the server's "+ ", not on the AUTH line.
        bool twoStep;
    };
    const TCase cases[] = {
        {"XOAUTH2, short token", TIdAuthKind::XOAuth2, shortToken, true, false},
        {"XOAUTH2, long token", TIdAuthKind::XOAuth2, longToken, true, true},
        {"XOAUTH2, unknown token", TIdAuthKind::XOAuth2, expiredToken, false, false},
        {"OAUTHBEARER, short token", TIdAuthKind::OAuthBearer, shortToken, true, false},
        {"OAUTHBEARER, long token", TIdAuthKind::OAuthBearer, longToken, true, true},
        {"OAUTHBEARER, unknown token", TIdAuthKind::OAuthBearer, expiredToken, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool xoauth2 = c.auth == TIdAuthKind::XOAuth2;
        const std::string mechanism = xoauth2 ? "XOAUTH2" : "OAUTHBEARER";
        const std::string response =
            xoauth2 ? "user=testuser\x01"
                      "auth=Bearer " +
                          c.token + "\x01\x01"
                    : "n,a=testuser,\x01host=127.0.0.1\x01port=" + std::to_string(server->Port()) +
                          "\x01"
                          "auth=Bearer " +
                          c.token + "\x01\x01";
        const std::string authLine = "AUTH " + mechanism + " " + Base64(response);
        ASSERT_EQ(authLine.size() + 2 > TIdPOP3::MaxCommandBytes, c.twoStep);
        TLines sent = {"CAPA"};
        if (c.twoStep) {
            sent.push_back("AUTH " + mechanism);
            sent.push_back(Base64(response));
        } else {
            sent.push_back(authLine);
        }
        const size_t connectionsBefore = server->LoginTraffic().size();
        const size_t loginsBefore = Occurrences(server->Log(), "pop3-login: Info: Login: ");
        const std::string invalid = "oauth2 failed: Introspection failed: Provided token is not valid";
        const size_t invalidBefore = Occurrences(server->Log(), invalid);

        if (c.valid) {
            const TConnectResult result = Connect(*server, false, c.token, c.auth);
            EXPECT_EQ(dialogs_.Shown, TLines{});
            EXPECT_EQ(result.Outcome, TConnectOutcome::Counted);
            EXPECT_EQ(result.Count, 1);
            EXPECT_EQ(commands_->IdPOP31().LoginMechanism(), mechanism);
            ExpectLoginLines(kNotProtected, mechanism);
            commands_->IdPOP31().CloseSession();
            EXPECT_EQ(endpoint.TakeTokensAsked(), TLines{c.token});
            const std::string line = LoginLogLine(*server, loginsBefore);
            EXPECT_NE(line.find("method=" + mechanism + ", "), std::string::npos) << line;
        } else {
            TIdPOP3 pop;
            Configure(pop, *server, false, c.token, c.auth);
            EXPECT_EQ(RefusalOf(pop), kAuthFailed);
            const TConnectResult result = Connect(*server, false, c.token, c.auth);
            EXPECT_EQ(result.Outcome, TConnectOutcome::NotCounted);
            EXPECT_EQ(dialogs_.Shown,
                      TLines{"message: Не могу подключиться к серверу: " + std::string(kAuthFailed)});
            EXPECT_EQ(endpoint.TakeTokensAsked(), (TLines{c.token, c.token}));
            EXPECT_TRUE(WaitUntil([&] { return Occurrences(server->Log(), invalid) == invalidBefore + 2; }))
                << server->Log();
            // After Dovecot's error the exchange ends with the mechanism's
            // own empty answer.
            sent.emplace_back(xoauth2 ? "" : Base64("\x01"));
        }
        const auto traffic = server->LoginTraffic();
        ASSERT_EQ(traffic.size(), connectionsBefore + (c.valid ? 1 : 2)) << server->Log();
        for (size_t i = connectionsBefore; i < traffic.size(); ++i)
            EXPECT_EQ(Sent(traffic[i], false), sent);
    }
    EXPECT_EQ(endpoint.BadRequests(), 0);
}

} // namespace
} // namespace varnok
