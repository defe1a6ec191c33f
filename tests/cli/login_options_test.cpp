// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// varnok-cli's login options: --auth and what it asks of the connect
// command, the prompt it makes, and a token reaching the server as the
// login of list and fetch.

#include "app/connect/ConnectionCommands.h"
#include "app/connect/NetworkWait.h"
#include "cli/CliOptions.h"
#include "cli/FetchRun.h"
#include "cli/ListCommand.h"
#include "cli/PasswordPrompt.h"
#include "cli/TerminalWindows.h"
#include "platform/Cp1251.h"
#include "support/OutputLines.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TArgs = std::vector<std::string>;

TArgs List(TArgs extra) {
    TArgs args = {"list", "--host", "h", "--user", "u"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(CliLoginOptionsTest, AuthChoosesPasswordOrTokenAndOnlyTlsNoneAllowsTheClear) {
    struct {
        TArgs args;
        TIdAuthKind auth;
        bool cleartext;
        const char* prompt;
    } cases[] = {
        {{}, TIdAuthKind::Password, false, "Пароль u@h: "},
        {{"--auth", "password"}, TIdAuthKind::Password, false, "Пароль u@h: "},
        {{"--auth", "xoauth2"}, TIdAuthKind::XOAuth2, false, "Токен доступа u@h: "},
        {{"--auth=oauthbearer", "--tls", "none"}, TIdAuthKind::OAuthBearer, true, "Токен доступа u@h: "},
        {{"--tls", "none"}, TIdAuthKind::Password, true, "Пароль u@h: "},
        {{"--tls", "starttls"}, TIdAuthKind::Password, false, "Пароль u@h: "},
        {{"--tls", "none", "--tls", "auto"}, TIdAuthKind::Password, false, "Пароль u@h: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const TCliOptions o = ParseCliOptions(List(c.args));
        EXPECT_EQ(o.Auth, c.auth);
        const TLoginSettings settings = CliLoginSettings(o);
        EXPECT_EQ(settings.Auth, c.auth);
        EXPECT_EQ(settings.CleartextAllowed, c.cleartext);
        // Nobody answers a question at a script's terminal.
        EXPECT_EQ(settings.CleartextFile, "");
        EXPECT_EQ(PasswordPromptText(o), c.prompt);
    }
}

TEST(CliLoginOptionsTest, RefusesAnUnknownMechanismAndAnEmptyCommand) {
    struct {
        TArgs args;
        const char* message;
    } cases[] = {
        {{"--auth", "XOAUTH2"},
         "параметру --auth нужно одно из password, oauth2, xoauth2, oauthbearer: XOAUTH2"},
        {{"--auth", "plain"}, "параметру --auth нужно одно из password, oauth2, xoauth2, oauthbearer: plain"},
        {{"--auth="}, "параметру --auth нужно одно из password, oauth2, xoauth2, oauthbearer: "},
        {{"--auth"}, "параметру --auth нужно значение"},
        {{"--password-command="}, "параметру --password-command нужна команда"},
        {{"--password-command"}, "параметру --password-command нужно значение"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ParseCliOptions(List(c.args));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The server offers only XOAUTH2: a login with the token is the only way in,
// and USER/PASS would break the script.
TEST(CliLoginOptionsTest, ListAndFetchLogInWithTheToken) {
    TTempFolder mail;
    ASSERT_TRUE(mail.Made());
    for (const char* command : {"list", "fetch"}) {
        SCOPED_TRACE(command);
        TScriptedPop3Server server;
        server.SendLine("+OK ready").Expect("CAPA").Send("+OK\r\nSASL XOAUTH2\r\n.\r\n");
        // "user=user" ^A "auth=Bearer tok" ^A ^A
        server.Reply("AUTH XOAUTH2 dXNlcj11c2VyAWF1dGg9QmVhcmVyIHRvawEB", "+OK");
        server.Expect("CAPA").Send("+OK\r\n.\r\n").Reply("STAT", "+OK 0 0").Reply("QUIT", "+OK");
        server.Start();
        TArgs args = {command,  "--host", "127.0.0.1", "--port", std::to_string(server.Port()),
                      "--user", "user",   "--auth",    "xoauth2"};
        if (std::string(command) == "fetch")
            args.insert(args.end(), {"--mail-dir", mail.Path()});
        const TCliOptions options = ParseCliOptions(args);
        std::ostringstream out, err;

        const int status = std::string(command) == "fetch" ? RunFetch(options, "tok", out, err, false)
                                                           : RunList(options, "tok", out, err);

        EXPECT_EQ(status, 0) << err.str();
        EXPECT_EQ(OutputLines(err.str()), (std::vector<std::string>{"varnok-cli: Нет почты"}));
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    }
}

// Without --tls none the password never crosses a connection without TLS:
// the run says why and that the login was cancelled, and nothing of a count
// it never asked for. The scripted server on the loopback stands for another
// machine here, as the loopback is trusted otherwise.
TEST(CliLoginOptionsTest, ARefusedClearLoginSaysItWasCancelledAndNothingOfTheCount) {
    TScriptedPop3Server server;
    server.SendLine("+OK ready").Reply("CAPA", "-ERR").Expect("QUIT");
    server.Start();
    const TCliOptions options = ParseCliOptions(
        {"list", "--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--user", "u"});
    std::ostringstream out, err;
    TTerminalWindows windows(options, "p", out, err);
    TNetworkWait networkWait;
    TConnectionCommands commands(windows, windows, networkWait);
    commands.SetMailboxWindow(&windows);
    // As the run without --verbose: no status lines.
    commands.IdPOP31().OnStatus = nullptr;
    commands.SetTlsSettings(CliTlsSettings(options));
    TLoginSettings settings = CliLoginSettings(options);
    settings.TrustLoopback = false;
    commands.SetLoginSettings(settings);

    EXPECT_EQ(commands.Button1Click().Outcome, TConnectOutcome::NotCounted);

    EXPECT_EQ(OutputLines(err.str()),
              (std::vector<std::string>{"varnok-cli: " + Cp1251ToUtf8(CleartextRefusalText()),
                                        "varnok-cli: Вход отменён"}));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    EXPECT_EQ(server.Received(), (std::vector<std::string>{"CAPA", "QUIT"}));
}

} // namespace
} // namespace varnok
