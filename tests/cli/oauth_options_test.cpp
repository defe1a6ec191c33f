// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli's OAuth2 options: the login command and its --device,
// --auth oauth2, --provider and --token-file on the command line and in the
// accounts file, the provider chosen for a host, the token's account key, and
// a token the server refuses renewed once for a second session.

#include "app/connect/OAuthTokens.h"
#include "cli/AccountsFile.h"
#include "cli/CliOptions.h"
#include "cli/ListCommand.h"
#include "cli/OAuthLogin.h"
#include "oauth/OAuthErrors.h"
#include "pop3/SaslLogin.h"
#include "support/OutputLines.h"
#include "support/ScriptedPop3Server.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TArgs = std::vector<std::string>;

// Account lookup for parses that name no account: if ParseCliOptions asked it for one, the parse
// would fail with the same std::invalid_argument as a refused option.
TAccount NoAccount(const std::string&) {
    throw std::invalid_argument("no accounts here");
}

// Each case gives the arguments and what the parse must set; the last case shows that a later
// --auth xoauth2 clears the OAuth2 flag an earlier --auth oauth2 set.
TEST(CliOAuthOptionsTest, LoginAndOAuthOptionsParse) {
    struct {
        TArgs args;
        std::string command, provider, tokenFile;
        bool oauth2, device;
    } cases[] = {
        {{"login", "--host", "h", "--user", "u"}, "login", "", "", false, false},
        {{"login", "--host", "h", "--user", "u", "--device", "--provider", "google", "--token-file", "/t"},
         "login",
         "google",
         "/t",
         false,
         true},
        {{"list", "--host", "h", "--user", "u", "--auth", "oauth2"}, "list", "", "", true, false},
        {{"fetch", "--host", "h", "--user", "u", "--mail-dir", "m", "--auth=oauth2", "--token-file=/t"},
         "fetch",
         "",
         "/t",
         true,
         false},
        // The last --auth counts.
        {{"list", "--host", "h", "--user", "u", "--auth", "oauth2", "--auth", "xoauth2"},
         "list",
         "",
         "",
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // The second argument is the account lookup; none of these cases uses --account, so
        // NoAccount is only there to fail loudly.
        const TCliOptions o = ParseCliOptions(c.args, NoAccount);
        EXPECT_EQ(o.Command, c.command);
        EXPECT_EQ(o.Provider, c.provider);
        EXPECT_EQ(o.TokenFile, c.tokenFile);
        EXPECT_EQ(o.OAuth2, c.oauth2);
        EXPECT_EQ(o.Device, c.device);
    }
}

// Each case must end in std::invalid_argument with exactly the given text; a parse that returns is
// reported as "taken", and any other exception type escapes the catch and fails the test.
TEST(CliOAuthOptionsTest, MisplacedOrEmptyOptionsAreRefused) {
    struct {
        TArgs args;
        const char* error;
    } cases[] = {
        {{"list", "--host", "h", "--user", "u", "--device"}, "параметр --device - только для login"},
        {{"login", "--host", "h", "--user", "u", "--mail-dir", "m"},
         "параметр --mail-dir - только для fetch"},
        {{"login", "--host", "h"}, "не задан --user"},
        {{"login", "--host", "h", "--user", "u", "--provider", ""},
         "параметру --provider нужно имя провайдера"},
        {{"login", "--host", "h", "--user", "u", "--token-file="}, "параметру --token-file нужен файл"},
        {{"list", "--host", "h", "--user", "u", "--auth", "oauth3"},
         "параметру --auth нужно одно из password, oauth2, xoauth2, oauthbearer: oauth3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        try {
            (void)ParseCliOptions(c.args, NoAccount);
            ADD_FAILURE() << "taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// The account's auth, provider and token-file keys reach TCliOptions just as the matching
// command-line options would.
TEST(CliOAuthOptionsTest, AccountsFileGivesAuthProviderAndTokenFile) {
    const auto accounts =
        ParseAccounts("[work]\nhost = outlook.office365.com\nuser = me\nauth = oauth2\nprovider = microsoft\n"
                      "token-file = /home/me/tokens\n",
                      "accounts");
    ASSERT_EQ(accounts.size(), 1u);
    const TCliOptions& o = accounts[0].Options;
    EXPECT_TRUE(o.OAuth2);
    EXPECT_EQ(o.Provider, "microsoft");
    EXPECT_EQ(o.TokenFile, "/home/me/tokens");
    // The command line's options replace the account's.
    const TCliOptions login = ParseCliOptions({"login", "--account", "work", "--provider", "other"},
                                              [&](const std::string&) { return accounts[0]; });
    EXPECT_EQ(login.Provider, "other");
    EXPECT_EQ(CliTokenAccount(login), "me@outlook.office365.com:110");
}

TEST(CliOAuthOptionsTest, ProviderComesFromTheOptionOrTheHost) {
    // Two providers: "mail" has a client-id and serves pop.a.example with XOAUTH2, and "noid"
    // serves pop.b.example with OAUTHBEARER but has no client-id.
    const TOAuthProviders providers = TOAuthProviders::Parse(
        "[mail]\nauth-url = https://a.example/auth\ntoken-url = https://a.example/token\nscope = mail\n"
        "client-id = id-1\nhosts = pop.a.example\nmechanism = xoauth2\n"
        "[noid]\nauth-url = https://b.example/auth\ntoken-url = https://b.example/token\nscope = mail\n"
        "hosts = pop.b.example\nmechanism = oauthbearer\n",
        "oauth2.conf");
    struct {
        std::string host, provider;
        const char* chosen; // nullptr: refused with a message containing `error`
        const char* error;
    } cases[] = {
        {"POP.A.EXAMPLE", "", "mail", ""},
        {"pop.other.example", "mail", "mail", ""},
        {"pop.other.example", "", nullptr, "задайте --provider ИМЯ (есть: mail, noid)"},
        {"pop.b.example", "", nullptr, "нужен client-id"},
        {"pop.a.example", "none", nullptr, "Нет поставщика OAuth2 none"},
    };
    // Traced cases: "POP.A.EXAMPLE" still matches mail's hosts; an unknown host with no --provider
    // is refused with a message listing both names; pop.b.example matches noid but is refused for
    // the missing client-id; --provider none is refused even though the host matches mail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " " + c.provider);
        TCliOptions o;
        o.Host = c.host;
        o.Provider = c.provider;
        try {
            // EXPECT_STREQ counts a nullptr expectation as unequal to any name, so a provider
            // returned where a refusal was due fails here.
            const TOAuthProvider& p = CliProvider(providers, o);
            EXPECT_STREQ(p.Name.c_str(), c.chosen);
        } catch (const EOAuthConfigError& e) {
            // A refusal passes only where none was chosen and its message contains the expected
            // part.
            EXPECT_EQ(c.chosen, nullptr) << e.Message();
            EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
        }
    }
}

// Each script first refuses the stale token, after which the client sends QUIT; a renewed token
// then gets a second connection, accepted or refused again.
TEST(CliOAuthOptionsTest, RefusedTokenIsRenewedOnceForASecondSession) {
    const struct {
        const char* what;
        const char* renewed; // nullptr: the renewal finds the sign-in dead
        bool acceptedAgain;
        int status;
        std::vector<std::string> err;
    } cases[] = {
        {"renewed and taken", "fresh", true, ExitListed, {"varnok-cli: Нет почты"}},
        {"renewed and refused again: no third try",
         "fresh",
         false,
         ExitIncomplete,
         {"varnok-cli: Не могу подключиться к серверу: [AUTH] Invalid token",
          "varnok-cli: Число писем неизвестно"}},
        {"sign-in needed",
         nullptr,
         false,
         ExitIncomplete,
         {"varnok-cli: Требуется повторный вход: revoked", "varnok-cli: Число писем неизвестно"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptedPop3Server server;
        // Builds the AUTH line the client should send for a token through TSaslExchange with the
        // same user, host and port, so the script compares whole commands rather than hand-made
        // base64.
        const auto auth = [&](const std::string& token) {
            TSaslExchange exchange(TSaslMechanism::XOAuth2, "user", token, "127.0.0.1", server.Port());
            return "AUTH XOAUTH2 " + *exchange.InitialResponse();
        };
        server.SendLine("+OK ready").Expect("CAPA").Send("+OK\r\nSASL XOAUTH2\r\n.\r\n");
        server.Reply(auth("stale"), "-ERR [AUTH] Invalid token").Expect("QUIT");
        if (c.renewed != nullptr) {
            // Accept scripts a second connection for the session opened with the renewed token.
            server.Accept().SendLine("+OK ready").Expect("CAPA").Send("+OK\r\nSASL XOAUTH2\r\n.\r\n");
            if (c.acceptedAgain)
                server.Reply(auth(c.renewed), "+OK")
                    .Expect("CAPA")
                    .Send("+OK\r\n.\r\n")
                    .Reply("STAT", "+OK 0 0")
                    .Reply("QUIT", "+OK");
            else
                server.Reply(auth(c.renewed), "-ERR [AUTH] Invalid token").Expect("QUIT");
        }
        server.Start();
        TCliOptions options =
            ParseCliOptions({"list", "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user",
                             "user", "--auth", "xoauth2"},
                            NoAccount);
        int renewals = 0;
        // Counts calls; with no renewed token it throws EOAuthSignInNeeded, whose message is the
        // one expected on the error stream.
        options.RenewToken = [&]() -> std::string {
            ++renewals;
            if (c.renewed == nullptr)
                throw EOAuthSignInNeeded("Требуется повторный вход: revoked", false);
            return c.renewed;
        };
        std::ostringstream out, err;

        // The run starts with "stale", the token the first AUTH line was built from.
        EXPECT_EQ(RunList(options, "stale", out, err), c.status) << err.str();

        // Exactly one renewal in all three cases, including when the renewed token is refused as
        // well.
        EXPECT_EQ(renewals, 1);
        EXPECT_EQ(OutputLines(err.str()), c.err);
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    }
}

} // namespace
} // namespace varnok
