// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// How the connect command logs in: the server's reason for a refusal, the
// line that names the mechanism, and the question before a password would
// cross a connection without TLS (the window asks and remembers, the CLI
// refuses unless told otherwise), with nothing of the password sent first.

#include "app/FakeMailboxWindow.h"
#include "app/ScriptedDialogs.h"
#include "app/TypedFields.h"
#include "app/connect/ConnectionCommands.h"
#include "app/connect/LoginSettings.h"
#include "platform/Cp1251.h"
#include "platform/FileUtils.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

using TFields = TTypedFields;

// Empty or blank reasons give the bare text without a colon. Otherwise only the first line is
// kept, each control character or byte that is not UTF-8 becomes "?", and the reason is cut to
// MaxReasonBytes.
TEST(LoginFailureTextTest, TheServersReasonAsOneSafeLine) {
    struct {
        const char* name;
        std::string reason;
        const char* shown;
    } cases[] = {
        {"no reason", "", "Не могу подключиться к серверу"},
        {"blanks only", "   ", "Не могу подключиться к серверу"},
        {"plain reason", "[AUTH] Authentication failed.",
         "Не могу подключиться к серверу: [AUTH] Authentication failed."},
        {"only the first line", "first\r\nsecond", "Не могу подключиться к серверу: first"},
        {"control characters",
         "a\x01"
         "b\x1b[2Jc\x7f",
         "Не могу подключиться к серверу: a?b?[2Jc?"},
        {"UTF-8 converted", "Неверный пароль", "Не могу подключиться к серверу: Неверный пароль"},
        {"bytes that are no UTF-8", "bad \xff\xfe end", "Не могу подключиться к серверу: bad ?? end"},
        {"cut to its limit", std::string(MaxReasonBytes + 50, 'x'), nullptr}, // checked below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // LoginFailureText returns CP1251, so the result is converted back to UTF-8 to compare.
        // The Cyrillic case shows the round trip keeps the letters.
        const std::string shown = Cp1251ToUtf8(LoginFailureText(c.reason));
        // A null expected text marks the over-long case: MaxReasonBytes + 50 x's are cut to
        // exactly MaxReasonBytes.
        if (c.shown != nullptr)
            EXPECT_EQ(shown, c.shown);
        else
            EXPECT_EQ(shown, "Не могу подключиться к серверу: " + std::string(MaxReasonBytes, 'x'));
    }
}

class CleartextLoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The commands are built from dialogs_, fields_ and wait_, which are declared before
        // commands_ and so are destroyed after it.
        commands_ = std::make_unique<TConnectionCommands>(dialogs_, fields_, wait_);
        commands_->SetMailboxWindow(&mailbox_);
        // Default TLS settings, while the scripted opening never offers STLS, so each login here
        // runs without TLS.
        commands_->SetTlsSettings(TTlsSettings{});
    }
    // The scripted server is on the loopback: it stands for another machine here.
    void UseSettings(TLoginSettings settings) {
        // Cleared on every settings passed in, so the cleartext rules also apply to the loopback
        // address of the scripted server.
        settings.TrustLoopback = false;
        commands_->SetLoginSettings(settings);
    }
    // Greeting and capabilities without STLS; SASL as given ("" : none).
    void ScriptOpening(TScriptedPop3Server& server, const std::string& sasl) {
        server.SendLine("+OK ready").Expect("CAPA");
        // The CAPA reply lists UIDL, plus a SASL line only when mechanisms are given.
        server.Send("+OK\r\nUIDL\r\n" + (sasl.empty() ? std::string() : "SASL " + sasl + "\r\n") + ".\r\n");
    }
    TConnectOutcome Connect(TScriptedPop3Server& server) {
        server.Start();
        fields_.Port = std::to_string(server.Port());
        // Only the outcome is kept. Disconnecting lets the server's script reach its QUIT before
        // WaitDone.
        const TConnectOutcome outcome = commands_->ConnectAndCount().Outcome;
        commands_->btnDisconnectClick();
        EXPECT_TRUE(server.WaitDone());
        // Any line the client sent that the script did not expect shows up here.
        EXPECT_EQ(server.Mismatches(), TLines{});
        return outcome;
    }

    // A login that stopped before the password went out says so last, and
    // never that the count is unknown: no count was asked for.
    void ExpectCancelledInTheMemo() {
        // ASSERT_FALSE in this void helper ends only the helper when the memo is empty.
        ASSERT_FALSE(mailbox_.Memo.empty());
        EXPECT_EQ(mailbox_.Memo.back(), "Вход отменён");
        EXPECT_EQ(std::count(mailbox_.Memo.begin(), mailbox_.Memo.end(), "Число писем неизвестно"), 0);
        mailbox_.Memo.clear();
    }

    TTempFolder folder_;
    TScriptedDialogs dialogs_;
    TFields fields_;
    TFakeMailboxWindow mailbox_;
    TNetworkWait wait_;
    std::unique_ptr<TConnectionCommands> commands_;
};

const char* const kQuestion =
    "confirm: Сервер не поддерживает шифрование. Пароль будет передан открытым текстом. Продолжить?";

TEST_F(CleartextLoginTest, WindowAsksOnceAHostAndSendsNothingBeforeTheAnswer) {
    UseSettings(WindowLoginSettings(Utf8ToCp1251(folder_.Path())));
    // Cancel: the session closes without any of the password.
    {
        TScriptedPop3Server server;
        ScriptOpening(server, "PLAIN");
        // Only QUIT follows the opening: answering No must stop the login before AUTH or USER.
        server.Expect("QUIT");
        dialogs_.ConfirmAnswers = {false};
        EXPECT_EQ(Connect(server), TConnectOutcome::NotCounted);
        EXPECT_EQ(server.Received(), (TLines{"CAPA", "QUIT"}));
        EXPECT_EQ(dialogs_.Shown, TLines{kQuestion});
        // A No stores nothing, so the file of allowed hosts is not even created.
        EXPECT_FALSE(FileExists(folder_.Path() + "/" + TCleartextHosts::FileName));
        ExpectCancelledInTheMemo();
    }
    // OK: the login goes on and the host is remembered.
    dialogs_.Shown.clear();
    {
        TScriptedPop3Server server;
        ScriptOpening(server, "PLAIN");
        // PLAIN is used because the server offers it. After login the client sends CAPA again
        // before STAT.
        server.Reply("AUTH PLAIN AG1lAHNlY3JldA==", "+OK").Expect("CAPA").Send("+OK\r\n.\r\n");
        server.Reply("STAT", "+OK 0 0").Expect("QUIT");
        dialogs_.ConfirmAnswers = {true};
        EXPECT_EQ(Connect(server), TConnectOutcome::Empty);
        EXPECT_EQ(dialogs_.Shown, (TLines{kQuestion, "message: Нет почты"}));
        // The Yes is stored for the host the client connected to, here the loopback address of the
        // scripted server.
        EXPECT_TRUE(TCleartextHosts(folder_.Path() + "/" + TCleartextHosts::FileName).Allowed("127.0.0.1"));
    }
    // Remembered: no question the next time, USER/PASS as well.
    dialogs_.Shown.clear();
    {
        TScriptedPop3Server server;
        // No SASL is offered, so the client logs in with USER and PASS. The remembered host means
        // no question is shown.
        ScriptOpening(server, "");
        server.Reply("USER me", "+OK").Reply("PASS secret", "+OK").Expect("CAPA").Send("+OK\r\n.\r\n");
        server.Reply("STAT", "+OK 0 0").Expect("QUIT");
        EXPECT_EQ(Connect(server), TConnectOutcome::Empty);
        EXPECT_EQ(dialogs_.Shown, TLines{"message: Нет почты"});
    }
}

TEST_F(CleartextLoginTest, CliRefusesUnlessTheClearWasAskedFor) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "--tls none" : "default");
        dialogs_.Shown.clear();
        // Default settings leave CleartextAllowed false. The refusal is then a message, not a
        // question, and only QUIT follows CAPA.
        TLoginSettings settings;
        settings.CleartextAllowed = allowed;
        UseSettings(settings);
        TScriptedPop3Server server;
        ScriptOpening(server, "");
        // With cleartext allowed, USER and PASS go out without any question, then the count runs.
        if (allowed)
            server.Reply("USER me", "+OK")
                .Reply("PASS secret", "+OK")
                .Expect("CAPA")
                .Send("+OK\r\n.\r\n")
                .Reply("STAT", "+OK 0 0");
        server.Expect("QUIT");
        const TConnectOutcome outcome = Connect(server);
        if (allowed) {
            EXPECT_EQ(outcome, TConnectOutcome::Empty);
        } else {
            EXPECT_EQ(outcome, TConnectOutcome::NotCounted);
            EXPECT_EQ(server.Received(), (TLines{"CAPA", "QUIT"}));
            EXPECT_EQ(dialogs_.Shown, TLines{"message: " + Cp1251ToUtf8(CleartextRefusalText())});
            ExpectCancelledInTheMemo();
        }
    }
}

TEST_F(CleartextLoginTest, TokenMechanismTheServerLacksIsNamedAndNothingIsSent) {
    TLoginSettings settings;
    // The server offers PLAIN and XOAUTH2 but not OAUTHBEARER. The login stops with a message
    // naming the missing mechanism, sending nothing but QUIT after CAPA.
    settings.Auth = TIdAuthKind::OAuthBearer;
    UseSettings(settings);
    TScriptedPop3Server server;
    ScriptOpening(server, "PLAIN XOAUTH2");
    server.Expect("QUIT");
    EXPECT_EQ(Connect(server), TConnectOutcome::NotCounted);
    EXPECT_EQ(server.Received(), (TLines{"CAPA", "QUIT"}));
    EXPECT_EQ(dialogs_.Shown,
              TLines{"message: Не могу подключиться к серверу: сервер не предлагает вход OAUTHBEARER"});
}

TEST_F(CleartextLoginTest, ChallengeMechanismNeedsNoQuestionAndIsNamed) {
    // Window settings, yet CRAM-MD5 sends no password in clear, so no question is shown. The memo
    // names the chosen mechanism.
    UseSettings(WindowLoginSettings(Utf8ToCp1251(folder_.Path())));
    TScriptedPop3Server server;
    ScriptOpening(server, "PLAIN CRAM-MD5");
    // RFC 2195's challenge; "me" and the digest of "secret".
    server.Reply("AUTH CRAM-MD5", "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+")
        .Expect("bWUgNzMzYmE4N2U2NGVkN2U0NDFmMDYyYzRhYzZkYjAxMDM=")
        .SendLine("+OK")
        .Expect("CAPA")
        .Send("+OK\r\n.\r\n")
        .Reply("STAT", "+OK 0 0")
        .Expect("QUIT");
    EXPECT_EQ(Connect(server), TConnectOutcome::Empty);
    EXPECT_EQ(dialogs_.Shown, TLines{"message: Нет почты"});
    EXPECT_NE(std::find(mailbox_.Memo.begin(), mailbox_.Memo.end(), "Вход: CRAM-MD5"), mailbox_.Memo.end());
}

} // namespace
} // namespace varnok
