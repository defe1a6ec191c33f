// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The connect button over TLS through the real windows, offscreen: the memo
// says how the connection is protected, the certificate question comes
// before any login, and the windows stay live while the handshake waits.

#include "app/ScriptedDialogs.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "platform/Cp1251.h"
#include "support/DovecotServer.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"
#include "support/TlsLineServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

class TlsGuiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pki_ = std::make_unique<TTestPki>(); }
    static void TearDownTestSuite() { pki_.reset(); }

    void SetUp() override {
        windows_.Open(false);
        settings_ = WindowTlsSettings(Utf8ToCp1251(iniDir_.Path()));
    }
    void TearDown() override { windows_.Close(); }

    // Types the fields, presses the connect button, closes the mailbox
    // window if it shows.
    void Connect(const std::string& host, int port, const std::string& user, const std::string& password) {
        form2_->Commands().SetTlsSettings(settings_);
        windows_.Connect(host, port, user, password, [this] {
            shown_ = true;
            form1_->reject();
        });
    }

    TLines MemoLines() const {
        TLines lines;
        for (const QString& line : form1_->Memo2->toPlainText().split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
        return lines;
    }

    static inline std::unique_ptr<TTestPki> pki_;
    TTempFolder iniDir_;
    test::TWindowPair windows_;
    TScriptedDialogs& dialogs_ = windows_.Dialogs;
    TTlsSettings settings_;
    std::unique_ptr<TForm2>& form2_ = windows_.Dialog;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
    bool shown_ = false;
};

TEST_F(TlsGuiTest, MemoSaysTheConnectionIsProtectedAfterTheCertificateIsTrusted) {
    const auto files = pki_->Server("dovecot", {"localhost"});
    TDovecotServer server;
    server.UseCertificate(files.Cert, files.Key);
    ASSERT_NO_THROW(server.Start());
    server.AddMessage("Subject: one\r\n\r\nbody\r\n");
    // The test authority is no authority of the system: the window asks.
    dialogs_.ConfirmAnswers = {true};

    Connect("pop3s://localhost", server.TlsPort(), server.User(), server.Password());

    ASSERT_EQ(dialogs_.Shown.size(), 1u);
    EXPECT_NE(dialogs_.Shown[0].find(files.Fingerprint), std::string::npos) << dialogs_.Shown[0];
    EXPECT_TRUE(shown_);
    const TLines memo = MemoLines();
    ASSERT_GE(memo.size(), 2u);
    EXPECT_EQ(memo[memo.size() - 2], "Соединение защищено: TLS 1.3, " + form2_->IdPOP31().TlsCipher());
    EXPECT_EQ(memo.back(), "Вход: PLAIN");
}

TEST_F(TlsGuiTest, WindowsStayLiveWhileTheHandshakeWaits) {
    const auto files = pki_->Server("slow", {"localhost"});
    // The server answers the handshake late, then the whole exchange at once:
    // greeting, the CAPA before the login refused, USER, PASS, the CAPA after
    // it refused too and an empty mailbox.
    TTlsLineServer server(files.Cert, files.Key);
    server.DelayHandshake(800).Send("+OK ready\r\n-ERR\r\n+OK\r\n+OK\r\n-ERR\r\n+OK 0 0\r\n").Start();
    settings_.CaFile = pki_->CaFile();
    bool timerRan = false;
    QTimer::singleShot(300, form2_.get(), [&] { timerRan = !server.HandshakeCompleted(); });

    Connect("pop3s://localhost:" + std::to_string(server.Port()), 110, "me", "pw");

    EXPECT_TRUE(timerRan) << "no events were processed during the handshake";
    EXPECT_EQ(dialogs_.Shown, TLines{"message: Нет почты"});
    ASSERT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Received(), (TLines{"CAPA", "USER me", "PASS pw", "CAPA", "STAT", "QUIT"}));
}

} // namespace
} // namespace varnok
