// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// "Запомнить пароль" wired into the connection dialog, offscreen, against a
// store in memory and the scripted server: what the user's picks, typing and
// clicks do to the Password box and the check box, when a connect stores the
// password (before the mailbox window shows), and a store that cannot be used.
// The real Secret Service: secret_service_gui_test.cpp.

#include "app/FakePasswordStore.h"
#include "app/ScriptedDialogs.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/WrapCheckBox.h"
#include "gui/KeptPasswordDialog.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;
using TEntries = std::map<std::string, std::string>;

class KeptPasswordDialogTest : public ::testing::Test {
  protected:
    // Starts the dialog as the program does: lists, then the store.
    void Open(TEntries entries, std::optional<std::string> unavailable = std::nullopt) {
        test::WriteLists(folder_.Path());
        windows_.Open(false);
        form2_->FormCreate(folder_.Path());
        auto store = std::make_unique<TFakePasswordStore>();
        store->Entries = std::move(entries);
        store->Unavailable = std::move(unavailable);
        store_ = store.get();
        form2_->SetPasswordStore(std::move(store));
    }
    void TearDown() override { windows_.Close(); }

    std::string Password() const { return form2_->edPass->text().toStdString(); }
    bool Ticked() const { return form2_->cbRememberPassword->isChecked(); }

    TTempFolder folder_;
    test::TWindowPair windows_;
    TScriptedDialogs& dialogs_ = windows_.Dialogs;
    std::unique_ptr<TForm2>& form2_ = windows_.Dialog;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
    TFakePasswordStore* store_ = nullptr;
};

TEST_F(KeptPasswordDialogTest, TheUsersPicksAndTypingFillAndClearTheBox) {
    Open({{"me@127.0.0.1:110", "kept-me"}, {"other@localhost:110", "kept-other"}});
    TForm2& f = *form2_;
    ASSERT_TRUE(f.cbRememberPassword->isEnabled());
    EXPECT_EQ(f.cbRememberPassword->toolTip().toStdString(),
              "Пароль хранится в хранилище паролей рабочего стола, а не в файлах программы");

    // Each step as the user takes it, and the Password box and the check
    // box afterwards.
    const struct {
        const char* step;
        std::function<void()> act;
        const char* password;
        bool ticked;
    } steps[] = {
        {"start-up shows 127.0.0.1, 110, me", [] {}, "kept-me", true},
        {"pick the user other", [&] { test::Pick(f.ComboUser, "other"); }, "", false},
        {"pick the host localhost", [&] { test::Pick(f.ComboHost, "localhost"); }, "kept-other", true},
        {"type port 995", [&] { test::TypeAndLeave(f.edPort, "995"); }, "", false},
        {"type port 110 again", [&] { test::TypeAndLeave(f.edPort, "110"); }, "kept-other", true},
        {"type a password of one's own", [&] { test::TypeAndLeave(f.edPass, "mine"); }, "mine", true},
        {"type the host 127.0.0.1", [&] { test::TypeAndLeave(f.ComboHost->lineEdit(), "127.0.0.1"); }, "mine",
         false},
        {"type the user me", [&] { test::TypeAndLeave(f.ComboUser->lineEdit(), "me"); }, "kept-me", true},
        {"a port that is no number", [&] { test::TypeAndLeave(f.edPort, "abc"); }, "", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(Password(), s.password);
        EXPECT_EQ(Ticked(), s.ticked);
    }
    EXPECT_TRUE(dialogs_.Shown.empty());
    // Read once per account the dialog came to show, never written.
    EXPECT_EQ(store_->Calls,
              (TLines{"availability", "read me@127.0.0.1:110", "read other@127.0.0.1:110",
                      "read other@localhost:110", "read other@localhost:995", "read other@localhost:110",
                      "read other@127.0.0.1:110", "read me@127.0.0.1:110"}));
}

TEST_F(KeptPasswordDialogTest, AConnectStoresThePasswordAfterASuccessfulLoginWithTheBoxTicked) {
    const struct {
        const char* name;
        test::TServerSession session;
        bool tick;
        bool stored;
    } cases[] = {
        {"empty mailbox, ticked", test::TServerSession::EmptyMailbox, true, true},
        {"mailbox window, ticked", test::TServerSession::OneMessage, true, true},
        {"mailbox window, not ticked", test::TServerSession::OneMessage, false, false},
        {"password refused, ticked", test::TServerSession::WrongPassword, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder folder;
        test::WriteLists(folder.Path());
        test::TWindowPair windows;
        windows.Open(false);
        windows.Dialog->FormCreate(folder.Path());
        auto store = std::make_unique<TFakePasswordStore>();
        TFakePasswordStore& kept = *store;
        windows.Dialog->SetPasswordStore(std::move(store));
        if (c.tick)
            windows.Dialog->cbRememberPassword->click();
        ASSERT_EQ(windows.Dialog->cbRememberPassword->isChecked(), c.tick);

        TScriptedPop3Server server;
        test::Script(server, c.session, "me", "secret");
        std::optional<TEntries> keptWhenShown;
        windows.Connect("127.0.0.1", server.Port(), "me", "secret", [&] {
            // The password is kept before the window shows: a fetch may end
            // the program from there.
            keptWhenShown = kept.Entries;
            windows.Mailbox->reject();
        });
        windows.Dialog->IdPOP31().CloseSession();
        EXPECT_TRUE(server.WaitDone());
        EXPECT_EQ(server.Mismatches(), TLines{});

        const std::string key = "me@127.0.0.1:" + std::to_string(server.Port());
        const TEntries expected = c.stored ? TEntries{{key, "secret"}} : TEntries{};
        EXPECT_EQ(kept.Entries, expected);
        EXPECT_EQ(keptWhenShown.has_value(), c.session == test::TServerSession::OneMessage);
        if (keptWhenShown) {
            EXPECT_EQ(*keptWhenShown, expected);
        }
        // Written once, though the login is seen before the window and after the press.
        EXPECT_EQ(std::count(kept.Calls.begin(), kept.Calls.end(), "write " + key), c.stored ? 1 : 0);
        windows.Close();
    }
}

TEST_F(KeptPasswordDialogTest, UntickingRemovesTheKeptPassword) {
    Open({{"me@127.0.0.1:110", "kept-me"}, {"other@127.0.0.1:110", "kept-other"}});
    ASSERT_TRUE(Ticked());
    form2_->cbRememberPassword->click();
    EXPECT_FALSE(Ticked());
    EXPECT_EQ(store_->Entries, (TEntries{{"other@127.0.0.1:110", "kept-other"}}));
    EXPECT_EQ(store_->Calls.back(), "remove me@127.0.0.1:110");
    // The password stays in the box for this session.
    EXPECT_EQ(Password(), "kept-me");
    // Ticking again writes nothing before a login.
    form2_->cbRememberPassword->click();
    EXPECT_TRUE(Ticked());
    EXPECT_EQ(store_->Calls.back(), "remove me@127.0.0.1:110");
}

TEST_F(KeptPasswordDialogTest, AStoreThatCannotBeUsedLeavesTheDialogAsItWas) {
    Open({{"me@127.0.0.1:110", "kept-me"}}, "no Secret Service on the bus");
    TForm2& f = *form2_;
    EXPECT_FALSE(f.cbRememberPassword->isEnabled());
    EXPECT_FALSE(Ticked());
    EXPECT_EQ(f.cbRememberPassword->toolTip().toStdString(),
              "Хранилище паролей недоступно: no Secret Service on the bus");
    EXPECT_EQ(Password(), "");
    test::Pick(f.ComboUser, "other");
    test::Pick(f.ComboUser, "me");
    EXPECT_EQ(Password(), "");

    // The connect works as ever and keeps nothing.
    TScriptedPop3Server server;
    test::Script(server, test::TServerSession::EmptyMailbox, "me", "secret");
    windows_.Connect("127.0.0.1", server.Port(), "me", "secret", {});
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(dialogs_.Shown, TLines{"message: Нет почты"});
    EXPECT_EQ(store_->Calls, TLines{"availability"});
    EXPECT_EQ(store_->Entries, (TEntries{{"me@127.0.0.1:110", "kept-me"}}));
    EXPECT_EQ(Password(), "secret");
}

} // namespace
} // namespace varnok
