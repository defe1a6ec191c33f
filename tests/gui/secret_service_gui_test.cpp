// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// Kept passwords in a real Secret Service: GNOME Keyring on a private D-Bus
// session bus that the tests start themselves (support/PrivateSecretService).
// The store through QtKeychain writes, reads back, replaces and removes; the
// dialog with "Запомнить пароль" ticked keeps the password of a login at the
// scripted server and fills it in the next time, and no file of the program
// holds it; without a Secret Service on the bus the box says why.
//
// libsecret keeps its first session bus for the life of the process: one
// bus with the keyring serves the whole program, and the bus without one is
// tried in a process of its own (a death test).

#include "app/ScriptedDialogs.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/QtPasswordStore.h"
#include "app/forms/WrapCheckBox.h"
#include "gui/KeptPasswordDialog.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "platform/Cp1251.h"
#include "support/PrivateSecretService.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

// A password with Cyrillic letters (UTF-8): the dialog's texts are
// Windows-1251, the store's UTF-8.
const std::string password = "Пароль-7 секрет";

class SecretServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (session_ || !startError_.empty())
            return;
        try {
            auto session = std::make_unique<TPrivateSecretService>();
            session->Start(true);
            // Before anything in this process reaches the session bus.
            ::setenv("DBUS_SESSION_BUS_ADDRESS", session->Address().c_str(), 1);
            session_ = std::move(session);
        } catch (const std::exception& e) {
            startError_ = e.what();
        }
    }

    void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

    // What the desktop's password manager finds (QtKeychain's entries carry
    // the key as "user" and the service as "server").
    static TPrivateSecretService::TRun Lookup(const std::string& key) {
        return session_->Run({"secret-tool", "lookup", "server", TQtPasswordStore::ServiceName, "user", key});
    }

    // The session ends with the program: libsecret keeps its connection.
    static inline std::unique_ptr<TPrivateSecretService> session_;
    static inline std::string startError_;
};

TEST_F(SecretServiceTest, TheStoreWritesReadsBackReplacesAndRemoves) {
    TQtPasswordStore store;
    const TPasswordStoreAvailability availability = store.Availability();
    ASSERT_TRUE(availability.Available) << availability.Reason;

    // Accounts that differ in one part each, and their passwords.
    const struct {
        TPasswordAccount account;
        std::string key;      // UTF-8
        std::string password; // UTF-8
    } accounts[] = {
        {{"pop.example.org", 110, "me"}, "me@pop.example.org:110", password},
        {{"pop.example.org", 995, "me"}, "me@pop.example.org:995", "second"},
        {{"pop.example.org", 110, Utf8ToCp1251("Вася")}, "Вася@pop.example.org:110", "third"},
        {{"pop3s://pop.example.org", 110, "me"}, "me@pop3s://pop.example.org:110", ""},
    };
    for (const auto& a : accounts) {
        SCOPED_TRACE(a.key);
        EXPECT_EQ(store.Read(a.account).Status, TPasswordStoreStatus::NotFound);
        const TPasswordStoreResult written = store.Write(a.account, Utf8ToCp1251(a.password));
        EXPECT_EQ(written.Status, TPasswordStoreStatus::Done) << written.Error;
    }
    for (const auto& a : accounts) {
        SCOPED_TRACE(a.key);
        const TPasswordStoreResult read = store.Read(a.account);
        EXPECT_EQ(read.Status, TPasswordStoreStatus::Done) << read.Error;
        EXPECT_EQ(Cp1251ToUtf8(read.Password), a.password);
        const TPasswordStoreResult fresh = TQtPasswordStore().Read(a.account);
        EXPECT_EQ(Cp1251ToUtf8(fresh.Password), a.password);
        const TPrivateSecretService::TRun found = Lookup(a.key);
        EXPECT_EQ(found.ExitCode, 0) << found.Output;
        EXPECT_EQ(found.Output, a.password);
    }

    const TPasswordAccount& first = accounts[0].account;
    EXPECT_EQ(store.Write(first, "replaced").Status, TPasswordStoreStatus::Done);
    EXPECT_EQ(store.Read(first).Password, "replaced");
    EXPECT_EQ(Lookup(accounts[0].key).Output, "replaced");

    for (const auto& a : accounts) {
        SCOPED_TRACE(a.key);
        EXPECT_EQ(store.Remove(a.account).Status, TPasswordStoreStatus::Done);
        EXPECT_EQ(store.Read(a.account).Status, TPasswordStoreStatus::NotFound);
        EXPECT_NE(Lookup(a.key).ExitCode, 0);
        // Nothing left to remove is no failure.
        EXPECT_EQ(store.Remove(a.account).Status, TPasswordStoreStatus::Done);
    }
    // The keyring's files hold no password in the clear.
    for (const std::string& form : test::PasswordForms(password))
        EXPECT_EQ(test::FilesHolding(session_->Folder(), form), TLines{});
}

TEST_F(SecretServiceTest, AStoreThatDoesNotAnswerIsGivenUpAtItsTimeLimit) {
    const TPasswordAccount account{"pop.example.org", 110, "late"};
    ASSERT_EQ(TQtPasswordStore().Write(account, "in time").Status, TPasswordStoreStatus::Done);
    session_->PauseKeyring(true);
    const TPasswordStoreResult late = TQtPasswordStore(300).Read(account);
    session_->PauseKeyring(false);
    EXPECT_EQ(late.Status, TPasswordStoreStatus::Failed);
    EXPECT_EQ(Cp1251ToUtf8(late.Error), "хранилище паролей не ответило вовремя");
    // The read given up ends meanwhile and reaches nothing; the store answers again.
    const TPasswordStoreResult again = TQtPasswordStore().Read(account);
    EXPECT_EQ(again.Status, TPasswordStoreStatus::Done) << again.Error;
    EXPECT_EQ(again.Password, "in time");
    EXPECT_EQ(TQtPasswordStore().Remove(account).Status, TPasswordStoreStatus::Done);
}

TEST_F(SecretServiceTest, TheDialogKeepsALoginsPasswordAndFillsItTheNextTime) {
    TTempFolder folder;
    test::WriteLists(folder.Path());
    TScriptedPop3Server server;
    const std::string port = std::to_string(server.Port());
    const std::string key = "me@127.0.0.1:" + port;

    // The password typed, the box ticked, a login: kept before the mailbox
    // window shows.
    {
        test::TWindowPair windows;
        windows.Open(false);
        windows.Dialog->FormCreate(folder.Path());
        windows.Dialog->SetPasswordStore(std::make_unique<TQtPasswordStore>());
        ASSERT_TRUE(windows.Dialog->cbRememberPassword->isEnabled())
            << windows.Dialog->cbRememberPassword->toolTip().toStdString();
        windows.Dialog->cbRememberPassword->click();
        test::Script(server, test::TServerSession::OneMessage, "me", Utf8ToCp1251(password));
        std::optional<std::string> keptWhenShown;
        windows.Connect("127.0.0.1", server.Port(), "me", password, [&] {
            keptWhenShown = Lookup(key).Output;
            windows.Mailbox->reject();
        });
        windows.Dialog->IdPOP31().CloseSession();
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});
        EXPECT_EQ(windows.Dialogs.Shown, TLines{});
        EXPECT_EQ(keptWhenShown, password);
        windows.Close();
    }

    // The next run: the user gives the server's port, and the password is there.
    {
        test::TWindowPair windows;
        windows.Open(false);
        windows.Dialog->FormCreate(folder.Path());
        windows.Dialog->SetPasswordStore(std::make_unique<TQtPasswordStore>());
        TForm2& f = *windows.Dialog;
        EXPECT_EQ(f.edPass->text().toStdString(), "");
        test::TypeAndLeave(f.edPort, QString::fromStdString(port));
        EXPECT_EQ(f.edPass->text().toStdString(), password);
        EXPECT_TRUE(f.cbRememberPassword->isChecked());
        // Another user: not this one's password.
        test::Pick(f.ComboUser, "other");
        EXPECT_EQ(f.edPass->text().toStdString(), "");
        EXPECT_FALSE(f.cbRememberPassword->isChecked());
        test::Pick(f.ComboUser, "me");
        EXPECT_EQ(f.edPass->text().toStdString(), password);

        // Nowhere in the program's files (lists, mail folder), nor in the
        // keyring's in the clear.
        for (const std::string& form : test::PasswordForms(password)) {
            EXPECT_EQ(test::FilesHolding(folder.Path(), form), TLines{});
            EXPECT_EQ(test::FilesHolding(session_->Folder(), form), TLines{});
        }

        // Unticked: gone from the store at once.
        f.cbRememberPassword->click();
        EXPECT_NE(Lookup(key).ExitCode, 0);
        EXPECT_EQ(TQtPasswordStore().Read({"127.0.0.1", server.Port(), "me"}).Status,
                  TPasswordStoreStatus::NotFound);
        EXPECT_EQ(windows.Dialogs.Shown, TLines{});
        windows.Close();
    }
}

// The dialog against a bus without a Secret Service, in a process of its
// own; it ends with 0 when the box is disabled and tells why on stderr.
void OpenDialogWithoutSecretService() {
    int code = 2;
    {
        TPrivateSecretService session;
        session.Start(false);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", session.Address().c_str(), 1);
        TTempFolder folder;
        test::WriteLists(folder.Path());
        test::TWindowPair windows;
        windows.Open(false);
        windows.Dialog->FormCreate(folder.Path());
        windows.Dialog->SetPasswordStore(std::make_unique<TQtPasswordStore>());
        const TWrapCheckBox& box = *windows.Dialog->cbRememberPassword;
        std::fprintf(stderr, "enabled %d, ticked %d, tooltip %s\n", box.isEnabled(), box.isChecked(),
                     box.toolTip().toUtf8().constData());
        code = box.isEnabled() || box.isChecked() ? 1 : 0;
        windows.Close();
    }
    // Without the program's own ending: the Qt application of the test
    // program still runs, and its ending belongs to the test program.
    std::fflush(stderr);
    std::_Exit(code);
}

TEST(SecretServiceDeathTest, WithoutASecretServiceTheBoxIsDisabledAndSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenDialogWithoutSecretService(), ::testing::ExitedWithCode(0),
                "enabled 0, ticked 0, tooltip Хранилище паролей недоступно: .*org\\.freedesktop\\.secrets");
}

} // namespace
} // namespace varnok
