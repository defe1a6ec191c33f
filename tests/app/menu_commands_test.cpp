// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
// The mailbox window's menu and F1 against a scripted POP3 server, with the
// window and the help viewer recording what they were asked to do.

#include "app/FakeMailboxWindow.h"
#include "app/ScriptedDialogs.h"
#include "app/TypedFields.h"
#include "app/common/SharedValues.h"
#include "app/menu/MenuCommands.h"
#include "platform/Cp1251.h"
#include "support/ScriptedPop3Server.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace varnok {
namespace {

using TLines = std::vector<std::string>;

using TFields = TTypedFields;

class TRecordingMenuWindow : public TMenuWindow {
  public:
    std::string Caption = "ГОТОВО"; // UTF-8
    int DialogShown = 0;
    int Ended = 0;
    // Per row: shown stored, ticked.
    std::vector<std::pair<bool, bool>> Rows;
    void SetFetchCaption(const std::string& caption) override { Caption = Cp1251ToUtf8(caption); }
    void ShowConnectionDialog() override { ++DialogShown; }
    void EndApplication() override { ++Ended; }
    int MessageRowCount() const override { return static_cast<int>(Rows.size()); }
    bool RowShownStored(int row) const override { return Rows.at(static_cast<size_t>(row)).first; }
    void SetRowTicked(int row, bool ticked) override { Rows.at(static_cast<size_t>(row)).second = ticked; }
};

class TRecordingViewer : public THelpViewer {
  public:
    // "<path>#<topic>"
    TLines Shown;
    void ShowHelp(const std::string& path, const std::string& topic) override {
        Shown.push_back(path + "#" + topic);
    }
};

const char* const kClosing = "Закрываю соединение";
const char* const kClosed = "Соединение закрыто";

class MenuCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedCwd_ = fs::current_path();
        HelpFile = "./VARNOK.HLP";
        connection_ = std::make_unique<TConnectionCommands>(dialogs_, fields_, wait_);
        connection_->SetMailboxWindow(&mailbox_);
        menu_.SetConnection(connection_.get(), &dialogs_);
    }
    void TearDown() override {
        fs::current_path(savedCwd_);
        HelpFile = "./VARNOK.HLP";
    }

    // Logs in and counts; the memo is cleared afterwards.
    void Connect() {
        server_.SendLine("+OK ready").Login("me", "secret");
        server_.Reply("STAT", "+OK 2 20");
        afterLogin_(server_);
        server_.Start();
        fields_.Port = std::to_string(server_.Port());
        ASSERT_EQ(connection_->ConnectAndCount().Outcome, TConnectOutcome::Counted);
        mailbox_.Memo.clear();
    }
    bool Connected() { return connection_->IdPOP31().IsConnected(); }
    TLines ServerReceived() {
        EXPECT_TRUE(server_.WaitDone());
        return server_.Received();
    }

    fs::path savedCwd_;
    TScriptedPop3Server server_;
    std::function<void(TScriptedPop3Server&)> afterLogin_ = [](TScriptedPop3Server& s) { s.Expect("QUIT"); };
    TScriptedDialogs dialogs_;
    TFields fields_;
    TFakeMailboxWindow mailbox_;
    TNetworkWait wait_;
    std::unique_ptr<TConnectionCommands> connection_;
    TRecordingMenuWindow window_;
    TRecordingViewer viewer_;
    TMenuCommands menu_{window_, viewer_, wait_};
};

TEST_F(MenuCommandsTest, SettingsResetsTheFetchCaptionAndShowsTheDialog) {
    menu_.N1Click();

    EXPECT_EQ(window_.Caption, "Получить выбранные письма");
    EXPECT_EQ(window_.DialogShown, 1);
    EXPECT_EQ(window_.Ended, 0);
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

TEST_F(MenuCommandsTest, MarkNewTicksExactlyTheRowsNotShownStored) {
    // Ticks the user set are replaced: a stored row ticked loses its tick.
    window_.Rows = {{false, false}, {true, true}, {false, true}, {true, false}};
    menu_.N5Click();
    EXPECT_EQ(window_.Rows, (std::vector<std::pair<bool, bool>>{
                                {false, true}, {true, false}, {false, true}, {true, false}}));
}

TEST_F(MenuCommandsTest, DisconnectSendsQuitAndTheWindowStays) {
    Connect();

    menu_.N2Click();

    EXPECT_FALSE(Connected());
    EXPECT_EQ(mailbox_.Memo, (TLines{kClosing, kClosed}));
    EXPECT_EQ(dialogs_.Shown, TLines{});
    EXPECT_EQ(window_.Ended, 0);
    EXPECT_EQ(window_.DialogShown, 0);
    EXPECT_EQ(window_.Caption, "ГОТОВО");
    EXPECT_EQ(ServerReceived(), (TLines{"USER me", "PASS secret", "CAPA", "STAT", "QUIT"}));
    EXPECT_EQ(server_.Mismatches(), TLines{});

    // Once more: nothing is open, nothing is sent.
    menu_.N2Click();
    EXPECT_EQ(mailbox_.Memo, (TLines{kClosing, kClosed}));
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

TEST_F(MenuCommandsTest, ExitSendsQuitAndEndsWithoutAsking) {
    Connect();

    menu_.N3Click();

    EXPECT_FALSE(Connected());
    EXPECT_EQ(mailbox_.Memo, (TLines{kClosing, kClosed}));
    // No confirmation box was asked for (the script has no answer for one).
    EXPECT_EQ(dialogs_.Shown, TLines{});
    EXPECT_EQ(window_.Ended, 1);
    EXPECT_EQ(ServerReceived(), (TLines{"USER me", "PASS secret", "CAPA", "STAT", "QUIT"}));
}

TEST_F(MenuCommandsTest, ExitWithoutSessionEndsAtOnce) {
    menu_.N3Click();

    EXPECT_EQ(window_.Ended, 1);
    EXPECT_EQ(dialogs_.Shown, TLines{});
    EXPECT_EQ(mailbox_.Memo, TLines{});
}

TEST_F(MenuCommandsTest, ExitThatCannotSendQuitShowsTheErrorAndGoesOn) {
    // The server drops the connection with the client's NOOP unread, so the
    // connection is reset and QUIT cannot be sent.
    afterLogin_ = [](TScriptedPop3Server& s) { s.Delay(200).Close(); };
    Connect();
    connection_->IdPOP31().WriteLine("NOOP");
    ASSERT_TRUE(server_.WaitDone());

    menu_.N3Click();

    ASSERT_EQ(dialogs_.Shown.size(), 1u);
    EXPECT_EQ(dialogs_.Shown[0].rfind("error: ", 0), 0u) << dialogs_.Shown[0];
    EXPECT_EQ(window_.Ended, 0);
    // The connection is closed all the same; choosing the command again ends.
    EXPECT_FALSE(Connected());
    menu_.N3Click();
    EXPECT_EQ(window_.Ended, 1);
    EXPECT_EQ(dialogs_.Shown.size(), 1u);
}

TEST_F(MenuCommandsTest, SessionCommandsAreRefusedWhileANetworkCallWaits) {
    Connect();

    // As if chosen while a command waited on the network.
    wait_.ProcessEvents([this] {
        menu_.N2Click();
        menu_.N3Click();
    });

    EXPECT_TRUE(Connected());
    EXPECT_EQ(window_.Ended, 0);
    EXPECT_EQ(mailbox_.Memo, TLines{});
    EXPECT_EQ(dialogs_.Shown, TLines{});
    connection_->IdPOP31().CloseSession();
}

class MenuHelpTest : public MenuCommandsTest {
  protected:
    void SetUp() override {
        MenuCommandsTest::SetUp();
        programDir_ = folder_.Path() + "/Программа";
        messageDir_ = folder_.Path() + "/_OT_a_O_b_DATE_";
        fs::create_directory(programDir_);
        fs::create_directory(messageDir_);
        std::ofstream(programDir_ + "/Varnok.hlp") << "<html></html>";
        ProgramDir = Utf8ToCp1251(programDir_);
    }

    TTempFolder folder_;
    std::string programDir_;
    std::string messageDir_;
};

TEST_F(MenuHelpTest, F1UsesTheRelativeNameUntilHelpIsChosenFromTheMenu) {
    EXPECT_EQ(menu_.HelpContext(), 1);
    EXPECT_EQ(menu_.HelpFile(), "");

    // Started from the program's folder: .\VARNOK.HLP finds Varnok.hlp.
    fs::current_path(programDir_);
    menu_.ShowContextHelp();
    // After a message was stored the current folder is the message's.
    fs::current_path(messageDir_);
    menu_.ShowContextHelp();

    menu_.N4Click();
    const std::string besideProgram = Utf8ToCp1251(programDir_) + "/Varnok.hlp";
    EXPECT_EQ(HelpFile, besideProgram);
    EXPECT_EQ(menu_.HelpFile(), besideProgram);
    // From now on the folder no longer matters.
    menu_.ShowContextHelp();

    EXPECT_EQ(viewer_.Shown,
              (TLines{programDir_ + "/Varnok.hlp#context-1", messageDir_ + "/VARNOK.HLP#context-1",
                      programDir_ + "/Varnok.hlp#Vvedenie", programDir_ + "/Varnok.hlp#context-1"}));
    EXPECT_EQ(dialogs_.Shown, TLines{});
}

TEST_F(MenuHelpTest, WindowsOwnHelpFileComesBeforeTheApplications) {
    menu_.N4Click();
    // Something else changes the application's help file: the window keeps its own.
    HelpFile = "/elsewhere/Other.hlp";
    menu_.ShowContextHelp();

    EXPECT_EQ(viewer_.Shown.back(), programDir_ + "/Varnok.hlp#context-1");
}

} // namespace
} // namespace varnok
