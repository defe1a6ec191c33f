// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The fetch's progress in the real mailbox window, offscreen, against a
// scripted server: the status bar names the message and how much of it has
// come while the event loop turns during the fetch, and afterwards shows what
// it would have shown without it.

#include "app/ScriptedDialogs.h"
#include "app/common/SharedValues.h"
#include "app/forms/ConnectionForm.h"
#include "app/forms/MailboxForm.h"
#include "app/forms/QtText.h"
#include "gui/ListViewRows.h"
#include "gui/QtTestApp.h"
#include "gui/WindowPair.h"
#include "platform/Cp1251.h"
#include "reception/PartDecoderRegistry.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

class FetchProgressGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterMessageDecoders();
        savedCwd_ = std::filesystem::current_path();
        MailDir = Utf8ToCp1251(temp_.Path());
        windows_.Open(true);
    }
    void TearDown() override {
        form2_->IdPOP31().CloseSession();
        EXPECT_TRUE(server_.WaitDone());
        EXPECT_EQ(server_.Mismatches(), TLines{});
        windows_.Close();
        std::filesystem::current_path(savedCwd_);
    }

    // Connects; once the mailbox window shows, ticks the first row and
    // presses the fetch button. The status bar's text is sampled at every
    // turn of the event loop meanwhile.
    void ConnectAndFetch() {
        server_.Start();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [this] {
            samples_.push_back(Cp1251ToUtf8(FromQString(form1_->StatusBar1->currentMessage())));
        });
        sampler.start(5);
        windows_.Connect("127.0.0.1", server_.Port(), "me", "pw", [this] {
            test::ViewTick(form1_->viewZAgl, 0);
            form1_->btnChecked->click();
        });
    }

    TTempFolder temp_;
    std::filesystem::path savedCwd_;
    TScriptedPop3Server server_;
    test::TWindowPair windows_;
    TScriptedDialogs& dialogs_ = windows_.Dialogs;
    std::unique_ptr<TForm2>& form2_ = windows_.Dialog;
    std::unique_ptr<TForm1>& form1_ = windows_.Mailbox;
    TLines samples_;
};

TEST_F(FetchProgressGuiTest, StatusBarShowsTheMessageAndItsBytesWhileTheFetchRuns) {
    // About 1 MB, sent in two pieces with a pause between them.
    std::string message = "From: a@example.org\r\nSubject: big\r\n\r\n";
    while (message.size() < (size_t{1} << 20))
        message += std::string(76, 'y') + "\r\n";
    const std::string size = std::to_string(message.size());
    const std::string reply = "+OK\r\n" + message + ".\r\n";
    server_.SendLine("+OK ready").Login("me", "pw");
    server_.Reply("STAT", "+OK 1 " + size);
    server_.Expect("TOP 1 0").Send("+OK\r\nFrom: a@example.org\r\nSubject: big\r\n.\r\n");
    server_.Reply("LIST 1", "+OK 1 " + size);
    server_.Expect("RETR 1").Send(reply.substr(0, 600000)).Delay(600).Send(reply.substr(600000));
    server_.Expect("QUIT");
    dialogs_.ConfirmAnswers = {true};

    ConnectAndFetch();

    EXPECT_EQ(dialogs_.Shown, TLines{"confirm: Закрыть сетевое соединение и форму?"});
    EXPECT_EQ(form1_->btnChecked->text().toStdString(), "ГОТОВО");
    const auto progress = std::find_if(samples_.begin(), samples_.end(), [](const std::string& text) {
        return text.starts_with("Письмо 1 из 1: ") && text.ends_with(" из 1,0 МБ");
    });
    EXPECT_NE(progress, samples_.end()) << "the progress was on the window while the loop turned";
    // Afterwards, as without the progress: the session closed by the close
    // query's OK.
    EXPECT_EQ(Cp1251ToUtf8(FromQString(form1_->StatusBar1->currentMessage())), "Отключился");
}

} // namespace
} // namespace varnok
