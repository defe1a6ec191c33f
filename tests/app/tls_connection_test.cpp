// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The connect command with TLS as the window has it: Dovecot with a
// certificate of a test authority, the user's answers scripted, the file of
// trusted certificates in a fresh settings folder.

#include "app/FakeMailboxWindow.h"
#include "app/ScriptedDialogs.h"
#include "app/TypedFields.h"
#include "app/common/SharedValues.h"
#include "app/connect/ConnectionCommands.h"
#include "app/connect/TrustedCertificates.h"
#include "platform/FileUtils.h"
#include "support/DovecotSuite.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// Memo lines the connect tests expect, compared by exact string equality with what the window
// shows, so any change to the wording has to be made here too.
const char* const kOpened = "Открываю соединение";
const char* const kMade = "Соединение установлено";
const char* const kResolving = "Ищу адрес сервера";
const char* const kNotProtected = "Соединение не защищено";

using TFields = TTypedFields;

// Each test gets one message on the suite's TLS server, that server's credentials in the typed
// fields, TLS settings for a fresh settings folder, and commands wired to the fake window and
// scripted dialogs.
class TlsConnectCommandTest : public TDovecotSuite {
  protected:
    // Runs once for the whole suite with TLS on and a certificate naming localhost, which is the
    // host name every case types.
    static void SetUpTestSuite() { StartSuiteServer({.tls = true, .certificateNames = {"localhost"}}); }

    void SetUp() override {
        TDovecotSuite::SetUp();
        // Stops when the base fixture's SetUp already failed fatally, so no step below runs
        // against a server that was never prepared.
        if (HasFatalFailure())
            return;
        // One message on the server, so a successful connect lists exactly one row, as the first
        // test checks with Rows.size() == 1.
        server_->AddMessage("Subject: one\r\n\r\nbody\r\n");
        fields_.User = server_->User();
        fields_.Password = server_->Password();
        // The settings folder is handed over in CP1251; TrustFile() builds the UTF-8 path of the
        // same folder to read the stored file back.
        settings_ = WindowTlsSettings(Utf8ToCp1251(iniDir_.Path()));
        commands_ = NewCommands();
    }

    // Builds commands from the fixture's current dialogs, fields, wait and settings_; a test that
    // changes settings_ calls this again afterwards instead of relying on the existing commands_.
    std::unique_ptr<TConnectionCommands> NewCommands() {
        auto commands = std::make_unique<TConnectionCommands>(dialogs_, fields_, wait_);
        commands->SetMailboxWindow(&mailbox_);
        commands->SetTlsSettings(settings_);
        return commands;
    }

    // The suite's server with TLS from the first byte.
    void Pop3s(const TDovecotServer& server) {
        fields_.Host = "pop3s://localhost:" + std::to_string(server.TlsPort());
        fields_.Port = "110";
    }

    // UTF-8 path of the trusted-certificates file in the fixture's settings folder, read back to
    // check what a Yes answer stored or that a No stored nothing.
    std::string TrustFile() const { return iniDir_.Path() + "/" + TTrustedCertificates::FileName; }

    // Dovecot logs every login and attempt at one.
    static size_t Logins(const TDovecotServer& server) {
        // Counts the test user's tag in the server log; comparing the count before and after a
        // click shows whether any login was attempted. Each search restarts one byte past the last
        // hit, and with no hit the first find is npos and the count is 0.
        const std::string log = server.Log();
        size_t n = 0;
        for (size_t at = log.find("user=<testuser>"); at != std::string::npos;
             at = log.find("user=<testuser>", at + 1))
            ++n;
        return n;
    }

    TTempFolder iniDir_;
    TScriptedDialogs dialogs_;
    TFakeMailboxWindow mailbox_;
    TFields fields_;
    TNetworkWait wait_;
    TTlsSettings settings_;
    std::unique_ptr<TConnectionCommands> commands_;
};

// Four host texts against two servers, the suite's TLS server and a plain one without STLS: the
// scheme or its absence decides whether TLS is used, and the memo's fourth line says which.
TEST_F(TlsConnectCommandTest, HostTextChoosesTheProtectionAndTheMemoSaysWhich) {
    // A second server without TLS, for the bare-host case in which STLS is not offered and the
    // client goes on unprotected.
    const auto plain = std::make_unique<TDovecotServer>();
    plain->Start();
    plain->AddMessage("Subject: one\r\n\r\nbody\r\n");
    struct TCase {
        const char* what;
        std::string host;
        int port;
        bool protectedLine;
        // The login line: RFC 1939 alone in pop3://, SASL where it is listed.
        const char* login;
    };
    const TCase cases[] = {
        {"pop3s:// with its port", "pop3s://localhost:" + std::to_string(server_->TlsPort()), 110, true,
         "Вход: PLAIN"},
        {"a bare host: STLS, offered", "localhost", server_->Port(), true, "Вход: PLAIN"},
        {"pop3:// is the clear although STLS is offered", "pop3://localhost", server_->Port(), false,
         "Вход: USER/PASS"},
        {"a bare host: STLS, not offered", "localhost", plain->Port(), false, "Вход: PLAIN"},
    };
    // With the test authority's CA file set the certificate verifies, which is why every case
    // expects no dialog at all.
    settings_.CaFile = pki_->CaFile();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fields_.Host = c.host;
        fields_.Port = std::to_string(c.port);
        // A fresh window and fresh commands per case, so Opened, Rows and Memo count this case
        // only.
        mailbox_ = TFakeMailboxWindow();
        auto commands = NewCommands();

        commands->Button1Click();

        EXPECT_EQ(dialogs_.Shown, TLines{});
        EXPECT_EQ(mailbox_.Opened, 1);
        EXPECT_EQ(mailbox_.Rows.Rows.size(), 1u);
        // Five memo lines: resolving, opening, made, the protection line and the login line; the
        // ASSERT ends the case before Memo[3] and Memo[4] could be read past the end.
        ASSERT_EQ(mailbox_.Memo.size(), 5u);
        EXPECT_EQ(TLines(mailbox_.Memo.begin(), mailbox_.Memo.begin() + 3),
                  (TLines{kResolving, kOpened, kMade}));
        // The protection line names TLS 1.3 and the cipher the connection itself reports, so the
        // expectation holds whatever cipher the server picked.
        if (c.protectedLine)
            EXPECT_EQ(mailbox_.Memo[3], "Соединение защищено: TLS 1.3, " + commands->IdPOP31().TlsCipher());
        else
            EXPECT_EQ(mailbox_.Memo[3], kNotProtected);
        EXPECT_EQ(mailbox_.Memo[4], c.login);
        EXPECT_EQ(commands->IdPOP31().TlsActive(), c.protectedLine);
        // Closed at the end of each case so no session outlives it into the next one.
        commands->IdPOP31().CloseSession();
    }
}

// With message 1 marked for deletion, a Yes to the close confirmation must end the session; the
// server then deleting the message shows that QUIT reached it through TLS.
TEST_F(TlsConnectCommandTest, CloseQueryEndsTheSessionOverTls) {
    settings_.CaFile = pki_->CaFile();
    commands_ = NewCommands();
    Pop3s(*server_);
    commands_->Button1Click();
    ASSERT_TRUE(commands_->IdPOP31().TlsActive());
    ASSERT_TRUE(commands_->IdPOP31().DeleteMsg(1));

    // One scripted Yes, consumed by the close confirmation.
    dialogs_.ConfirmAnswers = {true};
    EXPECT_TRUE(commands_->FormCloseQuery());

    EXPECT_FALSE(commands_->IdPOP31().IsConnected());
    // QUIT went through TLS: the server removes the marked message.
    EXPECT_TRUE(WaitUntil([&] { return server_->Count() == 0; })) << server_->Count() << " left";
}

// No CA file is set here, so the test authority's certificate fails verification and the single
// scripted Yes answers the trust question.
TEST_F(TlsConnectCommandTest, UntrustedCertificateTrustedOnYesAndRemembered) {
    Pop3s(*server_);
    dialogs_.ConfirmAnswers = {true};

    commands_->Button1Click();

    // The exact question: host, reason, the certificate's SHA-256 fingerprint as the fixture
    // reports it, then the offer to trust it for that host from now on.
    const std::string question = "confirm: Сертификат сервера localhost не прошел проверку: он выдан центром "
                                 "сертификации, которому нет доверия.\nОтпечаток SHA-256:\n" +
                                 files_.Fingerprint +
                                 "\n\nДоверять этому сертификату для localhost в дальнейшем?";
    EXPECT_EQ(dialogs_.Shown, TLines{question});
    EXPECT_EQ(mailbox_.Opened, 1);
    EXPECT_TRUE(commands_->IdPOP31().TlsActive());
    // One line per trusted host: the host name, a tab, the fingerprint and CR LF.
    EXPECT_EQ(ReadWholeFile(TrustFile()), "localhost\t" + files_.Fingerprint + "\r\n");

    // The next press, and the next start of the program, ask nothing.
    commands_->Button1Click();
    // New commands read the trust file afresh, so the stored line is what spares the question, not
    // anything the old commands object held.
    commands_ = NewCommands();
    commands_->Button1Click();
    // Still only the first question after three connects, and Opened reaches 3, one per click.
    EXPECT_EQ(dialogs_.Shown, TLines{question});
    EXPECT_EQ(mailbox_.Opened, 3);
    EXPECT_TRUE(commands_->IdPOP31().TlsActive());
    commands_->IdPOP31().CloseSession();
}

// A No must stop before any login: no window, the memo ends with the unknown-count line, no trust
// file is written and the server log gains no login line.
TEST_F(TlsConnectCommandTest, DeclinedCertificateLogsInNowhereAndIsNotKept) {
    Pop3s(*server_);
    dialogs_.ConfirmAnswers = {false};
    const size_t loginsBefore = Logins(*server_);

    commands_->Button1Click();

    ASSERT_EQ(dialogs_.Shown.size(), 1u);
    // rfind(prefix, 0) == 0 checks that the dialog starts with the prefix; the fingerprint part of
    // the text is not compared here.
    EXPECT_EQ(dialogs_.Shown[0].rfind("confirm: Сертификат сервера localhost не прошел проверку", 0), 0u);
    EXPECT_EQ(mailbox_.Opened, 0);
    EXPECT_EQ(mailbox_.Memo.back(), "Число писем неизвестно");
    EXPECT_FALSE(commands_->IdPOP31().IsConnected());
    EXPECT_FALSE(FileExists(TrustFile()));
    EXPECT_EQ(Logins(*server_), loginsBefore);
}

TEST_F(TlsConnectCommandTest, ChangedCertificateIsRefusedWithBothFingerprints) {
    // A second certificate from the same test authority; only its fingerprint is used, written
    // into the file as the trusted one for localhost.
    const auto other = pki_->Server("other", {"localhost"});
    const std::string otherLine = "localhost\t" + other.Fingerprint + "\r\n";
    // The line for the other host comes first, so the checks below also show that its line and its
    // place are kept.
    WriteWholeFile(TrustFile(), "elsewhere.example.com\tAA:BB\r\n" + otherLine);
    // The trusted certificate is checked before any other: a valid chain does
    // not stand in for it.
    settings_.CaFile = pki_->CaFile();
    commands_ = NewCommands();
    Pop3s(*server_);
    // The question shows the trusted fingerprint first and the new certificate's second.
    const std::string question = "confirm: Сертификат сервера localhost изменился и не принят.\n"
                                 "Доверенный отпечаток SHA-256:\n" +
                                 other.Fingerprint + "\nОтпечаток SHA-256 нового сертификата:\n" +
                                 files_.Fingerprint +
                                 "\n\nДоверять новому сертификату для localhost вместо прежнего?";

    dialogs_.ConfirmAnswers = {false};
    commands_->Button1Click();
    EXPECT_EQ(dialogs_.Shown, TLines{question});
    EXPECT_FALSE(commands_->IdPOP31().IsConnected());
    // After No the file is byte for byte as written, the other host's line included.
    EXPECT_EQ(ReadWholeFile(TrustFile()), "elsewhere.example.com\tAA:BB\r\n" + otherLine);

    // The same connect with Yes: the localhost line now carries the new fingerprint, still after
    // the other host's line, which is kept.
    dialogs_.ConfirmAnswers = {true};
    commands_->Button1Click();
    EXPECT_EQ(dialogs_.Shown, (TLines{question, question}));
    EXPECT_TRUE(commands_->IdPOP31().TlsActive());
    EXPECT_EQ(ReadWholeFile(TrustFile()),
              "elsewhere.example.com\tAA:BB\r\nlocalhost\t" + files_.Fingerprint + "\r\n");
    commands_->IdPOP31().CloseSession();
}

TEST_F(TlsConnectCommandTest, FailedHandshakeAfterStlsSendsNoLogin) {
    // A server that offers STLS, agrees to it, and then speaks no TLS.
    TScriptedPop3Server server;
    // Greeting, then a CAPA answer listing USER and STLS and ended by the lone dot line.
    server.SendLine("+OK ready").Expect("CAPA").Send("+OK\r\nUSER\r\nSTLS\r\n.\r\n");
    // After +OK the server waits 50 ms and then sends a plain -ERR line where the client expects
    // the TLS handshake to begin.
    server.Expect("STLS").SendLine("+OK Begin TLS").Delay(50).Send("-ERR not TLS at all\r\n");
    server.Start();
    fields_.Host = "127.0.0.1";
    fields_.Port = std::to_string(server.Port());

    commands_->Button1Click();

    ASSERT_EQ(dialogs_.Shown.size(), 1u);
    EXPECT_EQ(dialogs_.Shown[0].rfind("message: Не могу подключиться к серверу\nЗащищенное соединение не "
                                      "установлено: Ошибка установки TLS",
                                      0),
              0u)
        << dialogs_.Shown[0];
    EXPECT_EQ(mailbox_.Memo.back(), "Число писем неизвестно");
    // The commands are destroyed before WaitDone, so the lines the server received are read only
    // once the client side is gone.
    commands_.reset();
    ASSERT_TRUE(server.WaitDone());
    std::string sent;
    for (const std::string& line : server.Received())
        sent += line + "\n";
    // The received lines are joined with line breaks; the exchange must begin with CAPA and then
    // STLS.
    EXPECT_EQ(sent.rfind("CAPA\nSTLS\n", 0), 0u);
    // Neither login command, the password nor QUIT may appear anywhere in what the server received
    // after the failed handshake.
    for (const char* secret : {"USER", "PASS", "testpass", "QUIT"})
        EXPECT_EQ(sent.find(secret), std::string::npos) << secret;
}

// STARTTLS is required by the settings against a server whose CAPA fails: the connect is refused
// with an explanation, and the client sends only CAPA and QUIT.
TEST_F(TlsConnectCommandTest, RequiredStlsThatIsNotOfferedIsExplained) {
    TScriptedPop3Server server;
    server.SendLine("+OK ready").Reply("CAPA", "-ERR what?");
    server.Start();
    fields_.Host = "127.0.0.1";
    fields_.Port = std::to_string(server.Port());
    // With StartTls required, a CAPA without STLS must not lead to a login in the clear.
    settings_.Option = TTlsOption::StartTls;
    // Rebuilt so that the changed option reaches the commands.
    commands_ = NewCommands();

    commands_->Button1Click();

    EXPECT_EQ(dialogs_.Shown, (TLines{"message: Не могу подключиться к серверу\nСервер не предлагает STLS: "
                                      "соединение не может быть защищено"}));
    commands_.reset();
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Received(), (TLines{"CAPA", "QUIT"}));
}

} // namespace
} // namespace varnok
